/*
 * Builds search rows in two phases. read() first walks the search result, keeps active products up
 * to the row limit and collects their ids, then looks up the codes, and the stock if wanted, for
 * that whole id list and fills in the texts of each row. The ids and the rows grow together, so
 * the lookups cover exactly the products returned.
 */
#include "modules/sales/application/product_matches.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"
#include "modules/sales/application/quantity_texts.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"
#include "repositories/selling_stock.h"

namespace korvel {

namespace {

/** The stock text of @p product at @p quantity, empty when its stock is not shown. */
QString stockText(const Product& product, double quantity)
{
    const bool shared = product.inventoryMode == u"shared";
    // A "shared" product without a family has no stock of its own to show.
    if (shared && !product.familyId)
        return {};
    return (shared ? QStringLiteral("· I.C. ") : QStringLiteral("· stock "))
        + QuantityTexts::stockLabel(product.unit, quantity);
}

} // namespace

std::vector<ProductMatch> ProductMatches::read(Repositories& r, const QString& text, bool inventoryShown)
{
    std::vector<ProductMatch> matches;
    QStringList ids;
    // Inactive products are skipped before the size check, so they do not use up places in the
    // limited list.
    for (Product& product : r.products().search(text)) {
        if (!product.active)
            continue;
        ids.append(product.id);
        // The id has to be copied first, because this moves the product out of the search result.
        matches.push_back({.product = std::move(product)});
        if (matches.size() == MaximumRows)
            break;
    }
    if (matches.empty())
        return matches;
    const QHash<QString, QStringList> codes = r.products().activeCodeTexts(ids);
    const QHash<QString, double> quantities
        = inventoryShown ? r.inventory().getStockQuantities(ids) : QHash<QString, double>();
    for (ProductMatch& match : matches) {
        const Product& product = match.product;
        match.title = ProductDisplayName::displayName(product);
        match.details = QStringLiteral("Interno ") + product.internalCode + QStringLiteral("   ")
            + codesLabel(codes.value(product.id));
        match.price = Money::format(product.salePriceCents);
        if (inventoryShown) {
            // A product absent from the stock result counts as 0, and so carries the warning if
            // its stock is shown.
            const double quantity = quantities.value(product.id, 0.0);
            match.stock = stockText(product, quantity);
            // A shared product without a family also reads as 0 when it is absent from the result;
            // its empty stock text keeps it from being flagged.
            match.stockWarning = !match.stock.isEmpty() && quantity <= 0;
        }
    }
    return matches;
}

QSet<QString> ProductMatches::tables(const QString& text)
{
    // The stock tables are named even when read() is called without stock, since this function is
    // not told that choice.
    return ProductRepository::searchTables(text) + SellingStock::tables();
}

QString ProductMatches::codesLabel(const QStringList& codes)
{
    if (codes.isEmpty())
        return QStringLiteral("Sin código");
    QString label = QStringLiteral("Códigos ") + codes.mid(0, 3).join(QStringLiteral(" / "));
    if (codes.size() > 3)
        label += QStringLiteral(" +%1").arg(codes.size() - 3);
    return label;
}

} // namespace korvel
