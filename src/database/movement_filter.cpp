/*
 * Turns each movement filter into SQL text that tests an audit row, and folds all the filters into
 * one expression that gives a row's matching filters as a bit mask. The text expects the audit row
 * under the alias a and, for cash in and cash out, a cash movement under cm. mayShow() makes a
 * rougher test on the entity type alone, without SQL.
 */
#include "database/movement_filter.h"

#include <QStringList>
#include <vector>

namespace korvel {

namespace {

// The audit vocabulary below is fixed text of this system; only the caller's values are bound.
const QLatin1StringView saleRows("(a.entity_type = 'sale' AND a.reason LIKE 'Venta %')");
const QLatin1StringView stockRows("a.entity_type IN ('product_stock', 'family_stock')");
const QLatin1StringView
    priceChangeRows("(a.entity_type = 'product' AND a.field_name IN ('salePriceCents', 'costPriceCents'))");
const QLatin1StringView productCreationRows("(a.entity_type = 'product' AND a.reason = 'Producto creado')");
// No filter of its own selects these rows; they show up under the filter for all.
const QLatin1StringView catalogImportRows("a.entity_type = 'catalog_import'");
const QLatin1StringView cashRows("a.entity_type = 'cash_movement'");

// Prefix tests on the reason are case-sensitive (unlike LIKE); an absent reason counts as empty text.
const QString returnRows = QStringLiteral("(instr(coalesce(a.reason, ''), 'Cancelación de venta ') = 1"
                                          " OR instr(coalesce(a.reason, ''), 'Devolución venta ') = 1)");
// Without coalesce, a missing reason would make the comparison NULL and drop the row. The text has
// no outer parentheses, so it fits only between ANDs.
const QString notReceiptOrSale = QStringLiteral("instr(coalesce(a.reason, ''), 'Entrada de inventario') <> 1"
                                                " AND instr(coalesce(a.reason, ''), 'Venta ') <> 1");

// A stock row has a delta when both quantities are decimal numbers. CASE keeps json_type away from text
// that is no JSON, on which it would raise an error.
const QLatin1StringView
    deltaKnown("(CASE WHEN json_valid(a.old_value) THEN json_type(a.old_value) IN ('integer', 'real') ELSE 0 END"
               " AND CASE WHEN json_valid(a.new_value) THEN json_type(a.new_value) IN ('integer', 'real') ELSE 0 END)");
// Meaningful only next to deltaKnown, since CAST turns text that is no number into 0.
const QLatin1StringView delta("(CAST(a.new_value AS REAL) - CAST(a.old_value AS REAL))");

// The parentheses let the result stand inside a larger OR or NOT. The list must not be empty, as
// "()" is no valid condition.
QString allOf(const QStringList& conditions)
{
    return QLatin1Char('(') + conditions.join(QLatin1StringView(" AND ")) + QLatin1Char(')');
}

} // namespace

// kindExpression() walks this array, so a filter left out of it gets no bit in the mask.
const std::array<MovementFilter, 12>& MovementFilterRules::all()
{
    static const std::array<MovementFilter, 12> filters {MovementFilter::all,
                                                         MovementFilter::sales,
                                                         MovementFilter::returns,
                                                         MovementFilter::cash,
                                                         MovementFilter::cashIn,
                                                         MovementFilter::cashOut,
                                                         MovementFilter::inventory,
                                                         MovementFilter::inventoryEntries,
                                                         MovementFilter::inventoryExits,
                                                         MovementFilter::inventoryAdjustments,
                                                         MovementFilter::priceChanges,
                                                         MovementFilter::productCreations};
    return filters;
}

QString MovementFilterRules::condition(MovementFilter filter)
{
    const QString stock = stockRows;
    // NOT covers both prefixes only because returnRows brings its own parentheses.
    const QString notReturn = QLatin1StringView("NOT ") + returnRows;
    switch (filter) {
    case MovementFilter::all:
        // Cash rows are not part of this, despite the filter's name.
        return QLatin1Char('(') + saleRows + QLatin1StringView(" OR ") + stockRows + QLatin1StringView(" OR ")
            + priceChangeRows + QLatin1StringView(" OR ") + productCreationRows + QLatin1StringView(" OR ")
            + catalogImportRows + QLatin1Char(')');
    case MovementFilter::sales:
        return saleRows;
    case MovementFilter::returns:
        return allOf({stock, returnRows});
    case MovementFilter::cash:
        return cashRows;
    case MovementFilter::cashIn:
        return allOf({cashRows, QStringLiteral("cm.type = 'cash_in'")});
    case MovementFilter::cashOut:
        return allOf({cashRows, QStringLiteral("cm.type = 'cash_out'")});
    case MovementFilter::inventory:
    case MovementFilter::inventoryAdjustments:
        // Both filters must give identical text for kindExpression() to merge them.
        return allOf({stock, deltaKnown, notReturn, notReceiptOrSale});
    case MovementFilter::inventoryEntries:
        // From 10 to 15 is an entry, from 10 to 7 an exit; an unchanged quantity is neither.
        // Unlike the adjustments above, receipts and sales count here.
        return allOf({stock, deltaKnown, delta + QLatin1StringView(" > 0"), notReturn});
    case MovementFilter::inventoryExits:
        return allOf({stock, deltaKnown, delta + QLatin1StringView(" < 0"), notReturn});
    case MovementFilter::priceChanges:
        return priceChangeRows;
    case MovementFilter::productCreations:
        return productCreationRows;
    }
    // Reached only by a value outside the enumeration; 0 is false, so no row matches.
    return QStringLiteral("0");
}

QString MovementFilterRules::kindExpression()
{
    static const QString expression = []() -> QString {
        // Filters with the same rule share one test, which SQLite would otherwise run once for each.
        QStringList rules;
        std::vector<int> bits;
        for (const MovementFilter filter : all()) {
            const QString rule = condition(filter);
            const qsizetype known = rules.indexOf(rule);
            if (known >= 0) {
                // The two lists run in parallel. If two filters with the same rule had bits 4 and
                // 8, their shared entry would hold 12.
                bits[size_t(known)] |= bit(filter);
                continue;
            }
            rules << rule;
            bits.push_back(bit(filter));
        }
        QStringList tests;
        // ELSE 0 also catches a rule that comes out NULL, which would otherwise turn the whole
        // mask NULL. The second arg() searches the inserted rule as well, so no rule may contain a
        // percent sign followed by a digit.
        for (qsizetype i = 0; i < rules.size(); ++i)
            tests << QStringLiteral("(CASE WHEN %1 THEN %2 ELSE 0 END)").arg(rules[i]).arg(bits[size_t(i)]);
        return QLatin1Char('(') + tests.join(QLatin1StringView(" | ")) + QLatin1Char(')');
    }();
    return expression;
}

bool MovementFilterRules::mayShow(const QString& entityType)
{
    // Must cover each entity type named in the conditions above. A listed type is no promise: a
    // product row for some other field matches no filter.
    static const QStringList shown {QStringLiteral("sale"),    QStringLiteral("product_stock"),
                                    QStringLiteral("family_stock"), QStringLiteral("product"),
                                    QStringLiteral("catalog_import"), QStringLiteral("cash_movement")};
    return shown.contains(entityType);
}

} // namespace korvel
