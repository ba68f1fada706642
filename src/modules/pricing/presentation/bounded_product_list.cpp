#include "modules/pricing/presentation/bounded_product_list.h"

#include <QAbstractListModel>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace korvel {

namespace {

/** A model of a number of empty rows of fixed height; the rows' widgets carry what they show. */
class RowCountModel : public QAbstractListModel
{
public:
    RowCountModel(int rows, QObject* parent)
        : QAbstractListModel(parent)
        , _rows(rows)
    { }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : _rows; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.isValid() && role == Qt::SizeHintRole)
            return QSize(0, BoundedProductList::RowHeight);
        return {};
    }

private:
    int _rows;
};

} // namespace

BoundedProductList::BoundedProductList(int rowCount, std::function<QWidget*(int)> buildRow, QWidget* parent)
    : QListView(parent)
    , _buildRow(std::move(buildRow))
{
    setObjectName(QStringLiteral("boundedProductList"));
    setModel(new RowCountModel(rowCount, this));
    setUniformItemSizes(true);
    // A bar only when rows are out of view: a bar beside rows that all fit takes width from their amounts.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(boundedHeight(rowCount));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &BoundedProductList::buildVisibleRows);
}

int BoundedProductList::boundedHeight(int rowCount)
{
    return std::clamp(rowCount * RowHeight, RowHeight, MaximumHeight);
}

void BoundedProductList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Rows follow the list's width at once when it narrows (the page's own scroll bar appearing once the
    // list opens): rows kept at the old width put their amount, the number to check, past the right edge.
    if (event->size().width() != event->oldSize().width())
        doItemsLayout();
    buildVisibleRows();
}

void BoundedProductList::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    buildVisibleRows();
}

void BoundedProductList::buildVisibleRows()
{
    const int rows = model()->rowCount();
    if (rows == 0)
        return;
    const int first = std::max(0, verticalScrollBar()->value() / RowHeight);
    const int last = std::min(rows - 1, (verticalScrollBar()->value() + viewport()->height()) / RowHeight);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0);
        if (indexWidget(index))
            continue;
        setIndexWidget(index, _buildRow(row));
        ++_built;
    }
}

} // namespace korvel
