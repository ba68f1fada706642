#pragma once

#include "korvel_register_shared/pricing_method.h"
#include "korvel_register_shared/pricing_rules.h"

#include <QString>
#include <functional>
#include <optional>

namespace korvel {

/** One margin for every product, or one below a cost limit and another from it on. */
enum class MarginStrategy
{
    Uniform,
    Tiered,
};

/** The four margin fields of the mass update as typed ("," reads as "."). */
struct MarginRuleFields
{
    QString uniform;
    QString threshold;
    QString below;
    QString above;
};

/**
 * The margin rule the mass update previews and applies: the same rule gives the preview's prices, the
 * cost fill's costs and the written prices, so what the owner sees is what is written.
 */
class MarginRule
{
public:
    /**
     * The rule the fields describe under @p method, or nothing while error() reports a fault. The
     * threshold counts only under the tiered strategy.
     */
    static std::optional<MarginRule> read(MarginStrategy strategy, PricingMethod method,
                                          const MarginRuleFields& fields);
    /** Why the fields give no rule, in Spanish; empty when they give one. */
    static QString error(MarginStrategy strategy, PricingMethod method, const MarginRuleFields& fields);

    /** The margin percent for a product of this cost; a cost at the limit takes the margin above. */
    double marginForCost(qint64 costCents) const;
    std::function<double(qint64)> resolver() const;
    /**
     * The audit reason of an apply: under the tiered strategy the whole rule ("Actualización por
     * reglas: < $50.00 -> 30.0% | ≥ $50.00 -> 20.0% (margen bruto sobre venta)"); nothing under the
     * uniform one, whose reason the product repository writes per product.
     */
    std::optional<QString> applyReason(PricingMethod method) const;
    /** The tiered rule of these fields, switched on under the tiered strategy only. */
    SteppedMarginConfig steppedConfig() const;
    /**
     * The tiered rule a preview stores as the default: the three tiered fields, on exactly under the
     * tiered strategy; nothing unless all three read as numbers (the margins under @p method).
     */
    static std::optional<SteppedMarginConfig> tieredRuleToStore(MarginStrategy strategy, PricingMethod method,
                                                                const MarginRuleFields& fields);

    MarginStrategy strategy() const { return _strategy; }

private:
    MarginStrategy _strategy = MarginStrategy::Uniform;
    double _uniform = 0;
    double _threshold = 0;
    double _below = 0;
    double _above = 0;
};

/**
 * A margin percent as typed under @p method, read as every percent is (PercentText: "12,5" is 12.5); nothing when
 * it does not read or marginFieldError() refuses it. Under gross margin, below 100, a comma is always a decimal
 * one ("99,999" is 99.999).
 */
std::optional<double> readMarginField(const QString& text, PricingMethod method);
/**
 * Why @p text is refused although it reads as a percent: under markup a margin may pass 999 (1,000 % is real for
 * candies and bags), so "1,500" is refused naming both readings, as a quantity's "2,500" is (QuantityText), never
 * read a thousand times short. Empty otherwise.
 */
QString marginFieldError(const QString& text, PricingMethod method);

/**
 * The cost limit of the tiered rule, in pesos, read as every money field reads its text (EntryBounds): nothing
 * when it is blank or refused (costLimitError).
 */
std::optional<double> readCostLimit(const QString& text);
/**
 * Why @p text cannot be the cost limit: blank (a limit is always stated), the refusal of money text ("2,500",
 * "1,000.50", a third decimal), or "El costo límite debe ser cero o mayor." below zero. Empty when it reads.
 */
QString costLimitError(const QString& text);

/**
 * A stored percent or limit as the fields show it: at most two decimals, without trailing zeros (27.5 gives
 * "27.5", 50 gives "50"), so that what the next edit stores is what was stored, not a rounded margin.
 */
QString marginFieldText(double value);

/**
 * A stored percent as a tile shows it: one decimal as every percent reads ("30.0%"), two when the
 * stored value has them ("12.25%"), so the tile never shows another margin than the one in force.
 */
QString marginPercentText(double value);

} // namespace korvel
