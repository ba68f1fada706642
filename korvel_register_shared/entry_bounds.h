#pragma once

#include <QString>
#include <optional>

namespace korvel {

/** Whether a typed amount may carry a minus sign: a price, a payment or a count never does. */
enum class AmountSign
{
    NotNegative,
    Any,
};

/** What a stored quantity counts, which says how low it may go. */
enum class StoredQuantity
{
    /** A product's or a family's stock: below zero only where negative stock is allowed (the inventory's rule). */
    Stock,
    /** The minimum stock that raises an alert: zero or more. */
    Minimum,
    /** The units of a medicine lot: zero or more. */
    Lot,
    /** A sale rule's quantity or step (a bag, a wholesale minimum, a weight step): more than zero. */
    RuleQuantity,
};

/**
 * The largest amount and the largest line quantity that a person or a peer may enter: a price, a cost,
 * a cash movement, a payment part, a line of a ticket. Every road that takes such a value from outside
 * (screens, imports, the LAN) asks this one rule, so that stored amounts and their totals stay exact.
 */
class EntryBounds
{
public:
    /**
     * The largest amount in cents, either sign: $100,000,000,000.00. Far above anything a shop sells or
     * counts, and 900 times below 2^53, so that an amount (and a sum of hundreds of them) travels exactly
     * as a JSON number, and hundreds of thousands of them add up inside 64 bits.
     */
    static constexpr qint64 MaximumAmountCents = 10'000'000'000'000;

    /** The largest quantity of one line or one stock move, either sign, in the product's unit. */
    static constexpr double MaximumQuantity = 999'999;

    /** True when |@p cents| is at most MaximumAmountCents. */
    static bool isAcceptedAmount(qint64 cents);
    /** True when @p quantity is finite and |@p quantity| is at most MaximumQuantity. */
    static bool isAcceptedQuantity(double quantity);

    /** The Spanish refusal of an amount beyond MaximumAmountCents. */
    static QString tooLargeAmountMessage();
    /** The Spanish refusal of a line quantity that is not finite or beyond MaximumQuantity. */
    static QString tooLargeQuantityMessage();

    /** @p cents unchanged; throws ArgumentError(tooLargeAmountMessage()) when it is not accepted. */
    static qint64 requireAmount(qint64 cents);
    /** requireAmount for a present value; an absent one passes. */
    static void requireAmount(const std::optional<qint64>& cents);
    /** The Spanish refusal of a price or a cost below zero. */
    static QString negativePriceMessage();
    /**
     * The rule of every stored price and cost (a product's, a family's, a sale mode's): never below zero and
     * never beyond MaximumAmountCents. Throws EntryBoundError with the matching message; an absent value passes.
     */
    static void requirePrice(const std::optional<qint64>& cents);

    /** @p quantity unchanged; throws ArgumentError(tooLargeQuantityMessage()) when it is not accepted. */
    static double requireQuantity(double quantity);

    /**
     * Why @p quantity may not be stored as a quantity of @p kind, in Spanish: not finite or past MaximumQuantity
     * either way, or below what the kind allows. Empty when it may. Every write of a stock, a minimum, a lot or a
     * rule's quantity asks this one rule, whichever screen, file or peer sent the number.
     */
    static QString storedQuantityRefusal(StoredQuantity kind, double quantity);
    /** @p quantity unchanged; throws EntryBoundError(storedQuantityRefusal()) when it may not be stored. */
    static double requireStored(StoredQuantity kind, double quantity);
    /** requireStored for a present value; an absent one passes. */
    static void requireStored(StoredQuantity kind, const std::optional<double>& quantity);

    /**
     * The amount of a line, @p unitPriceCents × @p quantity rounded to the cent, when both the quantity
     * and the amount are accepted; nothing otherwise.
     */
    static std::optional<qint64> lineAmount(qint64 unitPriceCents, double quantity);
    /**
     * lineAmount(), for a line about to be written: throws ArgumentError(tooLargeQuantityMessage()) for a
     * quantity that is not accepted, ArgumentError(CheckedCents::tooLargeMessage()) for an amount that is
     * not, and requireAmount()'s refusal for a unit price that is not.
     */
    static qint64 requireLineAmount(qint64 unitPriceCents, double quantity);
    /**
     * @p total + @p amount, the running total of a document's lines; throws
     * ArgumentError(CheckedCents::tooLargeMessage()) when the sum is not an accepted amount.
     */
    static qint64 requireTotal(qint64 total, qint64 amount);

    /** The Spanish refusal of a typed amount with more than two decimals. */
    static QString tooManyDecimalsMessage();

    /**
     * Why a typed amount is refused: Money::thousandsSeparatorMessage() for "2,500", tooLargeAmountMessage()
     * when @p text reads as an amount that is not accepted (nor between 0 and @p largest), tooManyDecimalsMessage()
     * when it carries more than two decimals; empty otherwise (other unreadable text included).
     */
    static QString amountError(const QString& text, qint64 largest = MaximumAmountCents);
    /** The Spanish refusal of text that is no amount at all ("$2,500", "1,000.50", "(25.00)", "abc", "5e-3"). */
    static QString unreadableAmountMessage();
    /** The Spanish refusal of an amount below zero where none is allowed. */
    static QString negativeAmountMessage();

    /**
     * The one reading of money text, for screens, files and peers alike: the cents of @p text when
     * amountRefusal() has nothing to say of it and it is not blank; nothing otherwise.
     */
    static std::optional<qint64> readAmount(const QString& text, AmountSign sign,
                                            qint64 largest = MaximumAmountCents);
    /**
     * Everything that refuses @p text as an amount, in the order a person fixes it: unreadableAmountMessage() for
     * an exponent ("125e-3"), then amountError() (a thousands comma, past the largest amount, a third decimal),
     * then unreadableAmountMessage() for any other text that is no number (a currency sign, a thousands separator
     * with decimals, parentheses, letters, digits of another script), then negativeAmountMessage() for an amount
     * below zero when @p sign forbids one. An amount from 0 up to @p largest is accepted even past
     * MaximumAmountCents (a drawer's count may hold what its sales added up to). Empty for blank text (each
     * caller decides whether a field may be left empty) and for an accepted amount.
     */
    static QString amountRefusal(const QString& text, AmountSign sign, qint64 largest = MaximumAmountCents);

    /** tooManyDecimalsMessage() when @p text reads as an amount with more than two decimals; empty otherwise. */
    static QString decimalsError(const QString& text);
    /**
     * tooLargeAmountMessage() when @p text reads as an amount that is not accepted (nor between 0 and
     * @p largest); empty otherwise.
     */
    static QString boundsError(const QString& text, qint64 largest = MaximumAmountCents);
};

} // namespace korvel
