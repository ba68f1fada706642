#pragma once

#include <QListView>
#include <functional>

namespace korvel {

/**
 * A list of product rows 56 pixels high inside a box of the rows' height held between 56 and 480
 * pixels, with a scroll bar when rows are out of view. Rows are built only when they scroll into view, so a
 * list of thousands of products costs what the visible rows cost.
 */
class BoundedProductList : public QListView
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 56;
    static constexpr int MaximumHeight = 480;

    /** @p buildRow makes the widget of row i; it is called at most once per row. */
    BoundedProductList(int rowCount, std::function<QWidget*(int)> buildRow, QWidget* parent = nullptr);

    /** The box height of @p rowCount rows: 56 per row, at least 56 and at most 480. */
    static int boundedHeight(int rowCount);
    /** How many rows have been built so far. */
    int builtRowCount() const { return _built; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildVisibleRows();

    std::function<QWidget*(int)> _buildRow;
    int _built = 0;
};

} // namespace korvel
