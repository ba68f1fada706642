#pragma once

#include "database/tables/quote_items_table.h"
#include "korvel_register_shared/pricing_rules.h"
#include "repositories/quote_repository.h"

#include <QDateTime>
#include <optional>
#include <vector>

namespace korvel {

class Repositories;

/** Which of a product's prices the quote editor offers: the sale price or one of the two special prices. */
enum class SpecialPriceTier
{
    normal,
    special1,
    special2,
};

/** What the editor shows for each line and in the footer. Amounts in cents, one per line in line order. */
struct QuoteDraftAmounts
{
    /** The total the quote will store. */
    qint64 totalCents = 0;
    /** The line amounts with the total's rounding spread over them, so that they add up to the total. */
    std::vector<qint64> lineAmounts;
    /** The unit price shown beside each line amount. */
    std::vector<qint64> unitPrices;
};

/**
 * The lines of a quote being assembled in the editor, and the price tier they are priced at. Lines of one
 * product are never merged and stock is not checked: a quote holds nothing back.
 */
class QuoteDraft
{
public:
    const std::vector<QuoteLine>& lines() const { return _lines; }
    SpecialPriceTier tier() const { return _tier; }
    bool isEmpty() const { return _lines.empty(); }

    /**
     * Appends @p product at the tier's price while special prices are on, else at its sale price. add(),
     * replace() and changeTier() throw the refusals of QuoteRepository::totalCents and change nothing
     * when a line or the total would pass the largest amount or quantity.
     */
    void add(const Product& product, double quantity, bool specialPricesOn);
    /** Replaces the line at @p index; false when the draft no longer has that line. */
    bool replace(size_t index, const QuoteLine& line);
    bool remove(size_t index);
    /** New lines (a stored quote loaded into the editor), the tier as it was. */
    void setLines(std::vector<QuoteLine> lines) { _lines = std::move(lines); }
    /** Empties the draft; the tier stays. */
    void clear() { _lines.clear(); }

    /**
     * Selects @p tier and re-prices every line at it, prices typed by hand included (a placeholder product
     * keeps its quoted price, which is its sale price). False when it was already selected.
     */
    bool changeTier(SpecialPriceTier tier);
    /** Back to the sale price tier without touching the lines (after a save). */
    void resetTier() { _tier = SpecialPriceTier::normal; }

    QuoteDraftAmounts amounts(const AutoRoundingConfig& rounding) const;

    /** The product's price at @p tier: a missing special price falls back to the sale price. */
    static qint64 tierPriceCents(const Product& product, SpecialPriceTier tier);
    /** "3" for a whole number, else the shortest decimal text that reads back as the same value ("1.5"). */
    static QString quantityText(double quantity);
    /**
     * The product that stands for a stored line whose product is missing: the line's product id (or
     * "snapshot_" + the line's id), its name snapshot and its price as sale price. Never stored as a product.
     */
    static Product placeholderProduct(const QuoteItem& item, const QDateTime& now);
    /** A stored quote's lines with their products as they are now (placeholders for missing ones), prices as quoted. */
    static std::vector<QuoteLine> storedLines(Repositories& repositories, const QString& quoteId);

private:
    /** Takes @p lines as the draft's, unless QuoteRepository::totalCents refuses them (then throws, changing nothing).
     */
    void adopt(std::vector<QuoteLine> lines);

    std::vector<QuoteLine> _lines;
    SpecialPriceTier _tier = SpecialPriceTier::normal;
};

} // namespace korvel
