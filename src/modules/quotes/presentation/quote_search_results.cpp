/*
 * Shows product search results as a list, or a message in its place. _products holds the products
 * behind the rows in the same order, so a row number serves as the index for clicks and for
 * highlighted(). Each show method replaces that vector, and the callers decide when to switch
 * between loading, error and results.
 */
#include "modules/quotes/presentation/quote_search_results.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"
#include "shared/widgets/list_pages.h"
#include "shared/widgets/search_list_keys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace korvel {

namespace {

constexpr int MaximumHeight = 220;

QWidget* productRow(const Product& product)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    auto* name = new QLabel(ProductDisplayName::displayName(product));
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(name, 1);
    layout->addWidget(new QLabel(Money::format(product.salePriceCents)));
    return row;
}

} // namespace

QuoteSearchResults::QuoteSearchResults(QWidget* parent)
    : QWidget(parent)
    , _pages(new ListPages(QStringLiteral("quoteSearchMessage"), QStringLiteral("quoteSearchList"), MaximumHeight))
{
    setObjectName(QStringLiteral("quoteSearchResults"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pages);
    _pages->message()->setProperty("role", QStringLiteral("muted"));
    connect(_pages->list(), &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = _pages->list()->row(item);
        // The sign is tested before the cast, since -1 turned into size_t would become a huge
        // index.
        if (row >= 0 && size_t(row) < _products.size())
            Q_EMIT chosen(_products[size_t(row)]);
    });
}

void QuoteSearchResults::showLoading()
{
    _products.clear();
    _pages->list()->clear();
    _pages->setCurrentIndex(0);
}

// Old rows may remain in the hidden list, but with _products empty the range check in
// highlighted() gives no product for them.
void QuoteSearchResults::showError(const QString& message)
{
    _products.clear();
    _pages->message()->setText(QStringLiteral("Error: ") + message);
    _pages->setCurrentWidget(_pages->message());
}

void QuoteSearchResults::showProducts(const std::vector<Product>& products)
{
    _products.clear();
    for (const Product& product : products) {
        // Inactive products are skipped before the limit is counted, so they don't use up places
        // meant for active ones.
        if (product.active && _products.size() < size_t(MaximumRows))
            _products.push_back(product);
    }
    QListWidget* list = _pages->list();
    list->clear();
    if (_products.empty()) {
        _pages->message()->setText(QStringLiteral("Sin resultados"));
        _pages->setCurrentWidget(_pages->message());
        return;
    }
    for (const Product& product : _products) {
        auto* item = new QListWidgetItem;
        // The list doesn't take the row height from the item widget, so the size is set on the
        // item.
        item->setSizeHint(QSize(100, 36));
        list->addItem(item);
        list->setItemWidget(item, productRow(product));
    }
    _pages->setCurrentWidget(list);
}

// Returns a copy, which stays valid after a later search replaces _products. With no current row,
// currentRow() is -1 and the result is empty.
std::optional<Product> QuoteSearchResults::highlighted() const
{
    const int row = _pages->list()->currentRow();
    return row >= 0 && size_t(row) < _products.size() ? std::optional<Product>(_products[size_t(row)]) : std::nullopt;
}

bool QuoteSearchResults::handleKey(const QKeyEvent& key)
{
    // The callback ignores the row it is given and asks highlighted() instead, so enterPressed can
    // carry an empty optional; the receiver must handle Enter with nothing picked.
    return handleSearchListKey(key, *_pages->list(), [this](int) { Q_EMIT enterPressed(highlighted()); });
}

} // namespace korvel
