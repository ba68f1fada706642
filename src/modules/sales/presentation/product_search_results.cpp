/*
 * Switches the space under a search field between loading, a message and a list of matches, and
 * emits the product of a clicked row. The caller drives it through showLoading(), showError() and
 * showMatches(), each of which picks a page and sets the height limit. The rows live in the model,
 * and the click handler looks the product up there by row number.
 */
#include "modules/sales/presentation/product_search_results.h"

#include "modules/sales/presentation/product_match_delegate.h"
#include "modules/sales/presentation/product_match_list_model.h"
#include "shared/widgets/list_pages.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace korvel {

namespace {

constexpr int MaximumHeight = 220;

} // namespace

ProductSearchResults::ProductSearchResults(QWidget* parent)
    : QWidget(parent)
    , _list(new QListView)
    , _model(new ProductMatchListModel(this))
{
    setObjectName(QStringLiteral("productSearchResults"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pages = new ListPages(QStringLiteral("searchResultsMessage"), QStringLiteral("searchResultsList"), MaximumHeight,
                           _list);
    _message = _pages->message();
    _list->setModel(_model);
    // The view does not take ownership of a delegate, so the list is made its parent to free it.
    _list->setItemDelegate(new ProductMatchDelegate(_list));
    // Lets the view measure one row for all; this holds because the delegate gives every row the
    // same height.
    _list->setUniformItemSizes(true);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // The delegate tints the row under the mouse, so the list has to follow moves made without a
    // pressed button.
    _list->setMouseTracking(true);
    layout->addWidget(_pages);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < _model->rowCount())
            Q_EMIT chosen(_model->matches()[size_t(index.row())].product);
    });
}

void ProductSearchResults::showLoading()
{
    _pages->setCurrentIndex(0);
    // Squeezes the area to a thin strip while loading. showError() and showMatches() both lift
    // this limit, or their page would stay 8 pixels high.
    _pages->setMaximumHeight(8);
}

void ProductSearchResults::showError(const QString& message)
{
    _message->setText(QStringLiteral("Error: ") + message);
    _pages->setCurrentWidget(_message);
    _pages->setMaximumHeight(QWIDGETSIZE_MAX);
}

void ProductSearchResults::showMatches(std::vector<ProductMatch> matches)
{
    _pages->setMaximumHeight(QWIDGETSIZE_MAX);
    // Read before the move below, after which the vector's contents can't be relied on.
    const bool none = matches.empty();
    _model->setMatches(std::move(matches));
    if (none) {
        _message->setText(QStringLiteral("Sin resultados."));
        _pages->setCurrentWidget(_message);
        return;
    }
    // Otherwise a new answer could open at the scroll position of the last one.
    _list->scrollToTop();
    _pages->setCurrentWidget(_list);
}

} // namespace korvel
