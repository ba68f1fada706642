#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace korvel {

/** How many pieces of one bill or coin value were counted. */
struct DenominationCount
{
    /** The face value, in cents. */
    qint64 valueCents = 0;
    qint64 quantity = 0;

    /** The most pieces of one value a drawer can hold, as the count screen lets them be typed. */
    static constexpr qint64 MaximumQuantity = 99999;

    /** value × quantity in cents; nothing when the product does not fit in 64-bit cents. */
    std::optional<qint64> subtotalCents() const;

    /** The JSON object {"valueCents":…,"quantity":…}, keys in that order. */
    QString toJson() const;

    friend bool operator==(const DenominationCount&, const DenominationCount&) = default;
};

/** Money counted as a whole (bags, rolls), not piece by piece. */
struct CashCountBag
{
    QString label;
    qint64 amountCents = 0;

    /** The JSON object {"label":…,"amountCents":…}, keys in that order. */
    QString toJson() const;

    friend bool operator==(const CashCountBag&, const CashCountBag&) = default;
};

/**
 * The result of counting a cash drawer: one typed total ("simple" mode), or a count per bill and coin
 * value with bags of already counted money and an amount in a second currency (any other mode). It is
 * stored on a shift as the JSON text of toJsonString(); fromJsonString() reads it back.
 *
 * Negative quantities and amounts are carried and summed as they are. The totals are checked: a count
 * whose sums or conversion do not fit in 64-bit cents makes them throw ArgumentError (tooLargeMessage()),
 * and such a count is never read from storage.
 */
class CashCount
{
public:
    static constexpr QStringView SimpleMode = u"simple";
    static constexpr QStringView AdvancedMode = u"advanced";

    QString mode = SimpleMode.toString();
    /** The typed total of a simple count, in cents; 0 in an advanced count. */
    qint64 simpleTotalCents = 0;
    /** In the order of the count screen's value lists (bills, then coins). */
    QList<DenominationCount> denominations;
    QList<CashCountBag> bags;
    std::optional<QString> secondaryCurrencyLabel;
    /** Amount counted in the second currency (dollars, say). */
    std::optional<double> secondaryAmount;
    /** Pesos per unit of the second currency. */
    std::optional<double> secondaryExchangeRate;

    bool isSimple() const { return mode == SimpleMode; }

    /** Sum of value × quantity over the denominations, in cents. Throws ArgumentError when it does not fit. */
    qint64 denominationsCents() const;
    /** Sum of the bags, in cents. Throws ArgumentError when it does not fit. */
    qint64 bagsCents() const;
    /**
     * The second-currency amount in pesos, rounded half away from zero to cents; 0 without amount or rate
     * or with one that is not finite. Throws ArgumentError when the amount in pesos does not fit.
     */
    qint64 secondaryConvertedCents() const;
    /**
     * The simple total in simple mode, otherwise denominations + bags + converted second currency. Throws
     * ArgumentError when any part or the sum does not fit.
     */
    qint64 totalCents() const;

    /** Whether every total above can be computed: false when one of them would throw. */
    bool totalsFit() const;

    /** The Spanish refusal of a count whose total does not fit. */
    static QString tooLargeMessage();

    /**
     * The compact JSON text, every key present in a fixed order, the two derived totals included and
     * real numbers in their shortest form with ".0" on whole values ("20.0").
     */
    QString toJsonString() const;

    /**
     * The count stored in @p text, nothing for nothing or the empty text. Derived totals in the text are
     * ignored and recomputed. Throws ArgumentError when the text is no JSON object, a field has the
     * wrong JSON type or the totals do not fit.
     */
    static std::optional<CashCount> fromJsonString(const std::optional<QString>& text);

    /** The bill values the count offers when the business keeps no list: 1,000 down to 20 pesos. */
    static QList<qint64> defaultBillsCents();
    /** The coin values the count offers when the business keeps no list: 10 pesos down to 50 centavos. */
    static QList<qint64> defaultCoinsCents();

    friend bool operator==(const CashCount&, const CashCount&) = default;
};

/**
 * A real number as the count's JSON writes it: the shortest text that reads back exactly, with ".0"
 * after a whole value (20 → "20.0", 17.5 → "17.5").
 */
QString shortestRealText(double value);

} // namespace korvel

namespace korvel {

/**
 * The count stored on a shift, or nothing when there is none or its text does not decode (counts also
 * arrive from remote registers): a damaged count is treated as no count rather than breaking a screen.
 */
std::optional<CashCount> storedCashCount(const std::optional<QString>& text);

} // namespace korvel
