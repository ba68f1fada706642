#include "modules/sales/presentation/product_search_results.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"
#include "modules/sales/application/quantity_texts.h"
#include "shared/widgets/list_pages.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/repository_runner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace korvel {

namespace {

constexpr int MaximumHeight = 220;

QString codesLabel(const QStringList& codes)
{
    if (codes.isEmpty())
        return QStringLiteral("Sin código");
    QString text = QStringLiteral("Códigos ") + codes.mid(0, 3).join(QStringLiteral(" / "));
    if (codes.size() > 3)
        text += QStringLiteral(" +%1").arg(codes.size() - 3);
    return text;
}

} // namespace

ProductSearchResults::ProductSearchResults(RepositoryRunner& db, QWidget* parent)
    : QWidget(parent)
    , _db(db)
{
    setObjectName(QStringLiteral("productSearchResults"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pages = new ListPages(QStringLiteral("searchResultsMessage"), QStringLiteral("searchResultsList"), MaximumHeight);
    _message = _pages->message();
    _list = _pages->list();
    layout->addWidget(_pages);
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = _list->row(item);
        if (row >= 0 && row < int(_products.size()))
            Q_EMIT chosen(_products[size_t(row)]);
    });
}

void ProductSearchResults::showLoading()
{
    _pages->setCurrentIndex(0);
    _pages->setMaximumHeight(8);
}

void ProductSearchResults::showError(const QString& message)
{
    _message->setText(QStringLiteral("Error: ") + message);
    _pages->setCurrentWidget(_message);
    _pages->setMaximumHeight(QWIDGETSIZE_MAX);
}

void ProductSearchResults::showProducts(const std::vector<Product>& products, bool inventoryOn)
{
    _products.assign(products.begin(), products.begin() + std::min<size_t>(products.size(), MaximumRows));
    _inventoryOn = inventoryOn;
    _pages->setMaximumHeight(QWIDGETSIZE_MAX);
    if (_products.empty()) {
        _message->setText(QStringLiteral("Sin resultados."));
        _pages->setCurrentWidget(_message);
        return;
    }
    _extras.clear();
    fillRows();
    _pages->setCurrentWidget(_list);
    std::function<QHash<QString, Extras>(Repositories&)> query
        = [products = _products](Repositories& r) { return readExtras(r, products); };
    const QSet<QString> tables = SellingStock::tables() + QSet<QString> {QStringLiteral("product_codes")};
    if (_watch) {
        _db.rewatch(*_watch, tables, query);
        return;
    }
    _watch = _db.watch<QHash<QString, Extras>>(tables, this, query, [this](const QHash<QString, Extras>& extras) {
        _extras = extras;
        fillRows();
    });
}

QHash<QString, ProductSearchResults::Extras> ProductSearchResults::readExtras(Repositories& r,
                                                                              const std::vector<Product>& products)
{
    QHash<QString, Extras> extras;
    for (const Product& product : products) {
        Extras extra;
        for (const ProductCode& code : r.products().codes(product.id))
            extra.codes << code.code;
        extra.quantity = r.inventory().getStockQuantity(product.id);
        extras.insert(product.id, extra);
    }
    return extras;
}

void ProductSearchResults::fillRows()
{
    _list->clear();
    for (const Product& product : _products) {
        const auto extra = _extras.constFind(product.id);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 2, 6, 2);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(ProductDisplayName::displayName(product));
        name->setStyleSheet(QStringLiteral("font-weight: 600;"));
        QString details = QStringLiteral("Interno ") + product.internalCode;
        if (extra != _extras.constEnd())
            details += QStringLiteral("   ") + codesLabel(extra->codes);
        QString stock;
        bool warn = false;
        if (_inventoryOn && !(product.inventoryMode == u"shared" && !product.familyId)) {
            const QString prefix
                = product.inventoryMode == u"shared" ? QStringLiteral("· I.C. ") : QStringLiteral("· ");
            if (extra != _extras.constEnd() && extra->quantity) {
                stock = (product.inventoryMode == u"shared" ? prefix : QStringLiteral("· stock "))
                    + QuantityTexts::stockLabel(product.unit, *extra->quantity);
                warn = *extra->quantity <= 0;
            } else {
                stock = prefix + QStringLiteral("—");
            }
        }
        auto* detailRow = new QHBoxLayout;
        auto* detailLabel = new QLabel(details);
        detailLabel->setStyleSheet(QStringLiteral("color: #64748b; font-size: 11px;"));
        detailRow->addWidget(detailLabel);
        if (!stock.isEmpty()) {
            auto* stockLabel = new QLabel(stock);
            stockLabel->setObjectName(QStringLiteral("stockLabel"));
            stockLabel->setStyleSheet(warn ? QStringLiteral("color: #b45309; font-weight: 700; font-size: 11px;")
                                           : QStringLiteral("color: #64748b; font-size: 11px;"));
            detailRow->addWidget(stockLabel);
        }
        detailRow->addStretch(1);
        texts->addWidget(name);
        texts->addLayout(detailRow);
        layout->addLayout(texts, 1);
        auto* price = new QLabel(Money::format(product.salePriceCents));
        price->setStyleSheet(QStringLiteral("font-weight: 700;"));
        layout->addWidget(price);
        auto* item = new QListWidgetItem;
        item->setSizeHint(QSize(100, 44));
        _list->addItem(item);
        _list->setItemWidget(item, row);
    }
}

} // namespace korvel
