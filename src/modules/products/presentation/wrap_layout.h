#pragma once

#include <QLayout>
#include <QList>

namespace korvel {

/**
 * Lays its items out left to right and starts a new row when the next one does not fit, with the
 * same spacing between items and between rows. Its height follows its width.
 */
class WrapLayout : public QLayout
{
public:
    explicit WrapLayout(int spacing, QWidget* parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    /** Places the items in @p rect (only measures unless @p apply); answers the height used. */
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
};

} // namespace korvel
