/*
 * Keeps the lines of a quote in memory and prices them. Changes that could push an amount too high
 * are made on a copy that adopt() checks before it replaces _lines, so a throw leaves the draft as
 * it was. amounts() turns the raw lines into figures that add up on screen, and the static
 * functions supply prices, quantity text and the lines of stored quotes.
 */
#include "modules/quotes/application/quote_draft.h"

#include "korvel_register_shared/sale_line_allocation.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"

#include <QLocale>
#include <cmath>

namespace korvel {

void QuoteDraft::add(const Product& product, double quantity, bool specialPricesOn)
{
    const qint64 price = specialPricesOn ? tierPriceCents(product, _tier) : product.salePriceCents;
    std::vector<QuoteLine> lines = _lines;
    lines.push_back({product, quantity, price});
    adopt(std::move(lines));
}

bool QuoteDraft::replace(size_t index, const QuoteLine& line)
{
    if (index >= _lines.size())
        return false;
    std::vector<QuoteLine> lines = _lines;
    lines[index] = line;
    adopt(std::move(lines));
    return true;
}

void QuoteDraft::adopt(std::vector<QuoteLine> lines)
{
    // Throws before anything changes when a line or the total passes the largest amount or quantity.
    QuoteRepository::totalCents(lines, std::nullopt);
    _lines = std::move(lines);
}

bool QuoteDraft::remove(size_t index)
{
    if (index >= _lines.size())
        return false;
    // Taken out directly, without adopt()'s check; the lines after it move down by one index.
    _lines.erase(_lines.begin() + std::ptrdiff_t(index));
    return true;
}

bool QuoteDraft::changeTier(SpecialPriceTier tier)
{
    if (tier == _tier)
        return false;
    std::vector<QuoteLine> lines = _lines;
    for (QuoteLine& line : lines)
        line.unitPriceCents = tierPriceCents(line.product, tier);
    adopt(std::move(lines));
    // The tier is set only after adopt() accepts the new prices, so a throw cannot leave the old
    // prices beside the new tier.
    _tier = tier;
    return true;
}

QuoteDraftAmounts QuoteDraft::amounts(const AutoRoundingConfig& rounding) const
{
    QuoteDraftAmounts result;
    std::vector<qint64> raw;
    raw.reserve(_lines.size());
    for (const QuoteLine& line : _lines)
        raw.push_back(QuoteRepository::lineAmountCents(line.quantity, line.unitPriceCents));
    result.totalCents = QuoteRepository::totalCents(_lines, rounding);
    // Spreads the rounded total over the raw amounts in line order; the loop below relies on one
    // result per line.
    result.lineAmounts = allocateDisplayedTotals(raw, 0, result.totalCents);
    for (size_t i = 0; i < _lines.size(); ++i)
        result.unitPrices.push_back(
            displayedUnitPriceCents(result.lineAmounts[i], _lines[i].unitPriceCents, _lines[i].quantity));
    return result;
}

qint64 QuoteDraft::tierPriceCents(const Product& product, SpecialPriceTier tier)
{
    switch (tier) {
    case SpecialPriceTier::special1:
        return product.specialPrice1Cents.value_or(product.salePriceCents);
    case SpecialPriceTier::special2:
        return product.specialPrice2Cents.value_or(product.salePriceCents);
    case SpecialPriceTier::normal:
        break;
    }
    return product.salePriceCents;
}

QString QuoteDraft::quantityText(double quantity)
{
    // The bound keeps the value well inside qint64 before the cast: 3.0 gives "3", while 1.5,
    // infinities and NaN take the general format below.
    if (std::isfinite(quantity) && quantity == std::trunc(quantity) && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'g', QLocale::FloatingPointShortest);
}

Product QuoteDraft::placeholderProduct(const QuoteItem& item, const QDateTime& now)
{
    Product product {};
    product.id = item.productId && !item.productId->isEmpty() ? *item.productId : QStringLiteral("snapshot_") + item.id;
    product.internalCode = QStringLiteral("0");
    product.name = item.productNameSnapshot;
    product.itemType = QStringLiteral("physical");
    product.reviewStatus = QStringLiteral("confirmed");
    // The special prices stay empty, so tierPriceCents() answers this price at whichever tier is
    // chosen.
    product.salePriceCents = item.unitPriceCents;
    product.unit = QStringLiteral("pieza");
    product.inventoryMode = QStringLiteral("individual");
    product.active = true;
    product.archived = false;
    product.watched = false;
    product.createdAt = now;
    product.updatedAt = now;
    return product;
}

std::vector<QuoteLine> QuoteDraft::storedLines(Repositories& repositories, const QString& quoteId)
{
    // Read once, so the placeholders of one quote share a timestamp.
    const QDateTime now = repositories.context().clock.now();
    std::vector<QuoteLine> lines;
    for (const QuoteItem& item : repositories.quotes().watchItems(quoteId)) {
        std::optional<Product> product;
        if (item.productId && !item.productId->isEmpty())
            product = repositories.products().getById(*item.productId);
        // The price comes from the quote item even when the product was found, so a later price
        // change does not alter the quote.
        lines.push_back({product ? *product : placeholderProduct(item, now), item.quantity, item.unitPriceCents});
    }
    return lines;
}

} // namespace korvel
