/*
 * Holds amounts in cents and quantities to fixed limits, either by returning a Spanish refusal
 * text or by throwing EntryBoundError with it. Typed money enters through amountRefusal(), which
 * runs amountError() for separators, size and decimals before it looks at readability and sign;
 * readAmount() gives cents only when that chain has no complaint. Values that are already numbers
 * go through the require functions, which rest on the same isAcceptedAmount() and
 * isAcceptedQuantity() tests, so typed and numeric input share one limit.
 */
#include "korvel_register_shared/entry_bounds.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/money.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace korvel {

// A JSON number is commonly read as a double, which holds every integer only up to 2^53, about
// 9.007×10^15. The limit is 10^13, and raising it past that point stops the build.
static_assert(EntryBounds::MaximumAmountCents < (qint64(1) << 53), "an accepted amount must stay exact in JSON");

namespace {

/**
 * True for a plain decimal number that does not fit 64-bit cents: digits with an optional fraction and
 * a non-negative exponent, which is what makes Money::parseToCents give nothing for such text.
 */
bool isNumberBeyondCents(const QString& text)
{
    // Built once and shared by later calls. Either a comma or a point may be the decimal mark, and
    // a negative exponent does not match.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+[.,]?\\d*|[.,]\\d+)([eE]\\+?\\d+)?$"));
    // The shape alone is not enough: "99999999999999999999" matches and fails to parse, so it is
    // too large, while "2,500" also matches but belongs to the thousands message.
    return decimal.match(text.trimmed()).hasMatch() && !Money::parseToCents(text)
        && Money::thousandsSeparatorMessage(text).isEmpty();
}

/**
 * The decimals @p text really carries once its trailing zeros and its exponent are counted: "528.00528"
 * carries 5, "12.50" 1, "1.5e1" none. Plain text that is not a number carries none.
 */
int significantDecimals(const QString& text)
{
    QString mantissa = text.trimmed();
    qint64 exponent = 0;
    // The exponent is cut off first so that its digits are not counted as decimals; the
    // case-insensitive search finds both "e" and "E".
    if (const qsizetype e = mantissa.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive); e >= 0) {
        exponent = mantissa.mid(e + 1).toLongLong();
        mantissa.truncate(e);
    }
    // With one decimal mark left, "12,5" is counted just like "12.5".
    mantissa.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    QStringView fraction = QStringView(mantissa).mid(point + 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // A positive exponent moves decimals into the whole part and a negative one adds more: "1.5e1"
    // gives 1 - 1 = 0 and "1.25e-1" gives 2 + 1 = 3. The clamp keeps the result within int.
    return int(std::clamp<qint64>(qint64(fraction.size()) - exponent, 0, 1'000'000));
}

} // namespace

bool EntryBounds::isAcceptedAmount(qint64 cents)
{
    // Both ends are compared rather than an absolute value, because the lowest qint64 has no
    // positive counterpart.
    return cents >= -MaximumAmountCents && cents <= MaximumAmountCents;
}

bool EntryBounds::isAcceptedQuantity(double quantity)
{
    return std::isfinite(quantity) && std::abs(quantity) <= MaximumQuantity;
}

QString EntryBounds::tooLargeAmountMessage()
{
    return QStringLiteral("El importe máximo permitido es ") + Money::format(MaximumAmountCents) + QLatin1Char('.');
}

QString EntryBounds::tooLargeQuantityMessage()
{
    return QStringLiteral("La cantidad máxima permitida por línea es 999,999.");
}

qint64 EntryBounds::requireAmount(qint64 cents)
{
    if (!isAcceptedAmount(cents))
        throw EntryBoundError(tooLargeAmountMessage());
    return cents;
}

void EntryBounds::requireAmount(const std::optional<qint64>& cents)
{
    // Dereferencing selects the qint64 overload, so this does not call itself.
    if (cents)
        requireAmount(*cents);
}

QString EntryBounds::negativePriceMessage()
{
    return QStringLiteral("El precio no puede ser negativo.");
}

void EntryBounds::requirePrice(const std::optional<qint64>& cents)
{
    // The sign is tested before the size, so a price far below zero is refused as negative and not
    // as too large. After this, requireAmount() can only refuse the upper end.
    if (cents && *cents < 0)
        throw EntryBoundError(negativePriceMessage());
    requireAmount(cents);
}

double EntryBounds::requireQuantity(double quantity)
{
    if (!isAcceptedQuantity(quantity))
        throw EntryBoundError(tooLargeQuantityMessage());
    return quantity;
}

QString EntryBounds::storedQuantityRefusal(StoredQuantity kind, double quantity)
{
    // A rule's quantity is one of a line: past the largest one no ticket could ever reach it.
    if (!isAcceptedQuantity(quantity))
        return kind == StoredQuantity::RuleQuantity ? tooLargeQuantityMessage()
                                                    : QStringLiteral("La cantidad máxima permitida es 999,999.");
    // The bounds test above has already turned away NaN. That matters here, since NaN < 0 is false
    // and would pass as a minimum or a lot.
    switch (kind) {
    case StoredQuantity::Stock:
        return {};
    case StoredQuantity::Minimum:
        return quantity < 0 ? QStringLiteral("El stock mínimo no puede ser negativo.") : QString();
    case StoredQuantity::Lot:
        return quantity < 0 ? QStringLiteral("La cantidad del lote no puede ser negativa.") : QString();
    case StoredQuantity::RuleQuantity:
        // Written as "greater than zero is fine", so zero itself is refused, unlike for a minimum
        // or a lot.
        return quantity > 0 ? QString() : QStringLiteral("La cantidad de la regla debe ser mayor que 0.");
    }
    return {};
}

double EntryBounds::requireStored(StoredQuantity kind, double quantity)
{
    if (QString refusal = storedQuantityRefusal(kind, quantity); !refusal.isEmpty())
        throw EntryBoundError(refusal);
    return quantity;
}

void EntryBounds::requireStored(StoredQuantity kind, const std::optional<double>& quantity)
{
    if (quantity)
        requireStored(kind, *quantity);
}

std::optional<qint64> EntryBounds::lineAmount(qint64 unitPriceCents, double quantity)
{
    // The quantity is tested before multiplying, so the product is worked out only from a finite,
    // bounded factor. The unit price is not tested here; requireLineAmount() does that.
    if (!isAcceptedQuantity(quantity))
        return std::nullopt;
    const std::optional<qint64> amount = CheckedCents::lineAmount(unitPriceCents, quantity);
    if (!amount || !isAcceptedAmount(*amount))
        return std::nullopt;
    return amount;
}

qint64 EntryBounds::requireLineAmount(qint64 unitPriceCents, double quantity)
{
    // Once the quantity has passed, an empty result from lineAmount() can only mean that the
    // amount is at fault, which is what the next message says.
    requireQuantity(quantity);
    const std::optional<qint64> amount = lineAmount(unitPriceCents, quantity);
    if (!amount)
        throw EntryBoundError(CheckedCents::tooLargeMessage());
    // A small quantity can hide an excessive price: 15,000,000,000,000 cents × 0.5 gives an
    // accepted 7,500,000,000,000, and only this call refuses the price.
    requireAmount(unitPriceCents);
    return *amount;
}

qint64 EntryBounds::requireTotal(qint64 total, qint64 amount)
{
    // The limit applies to each partial sum: 9,999,999,999,999 + 1 passes, while + 2 throws, even
    // if a later negative line would bring the total back down.
    const std::optional<qint64> sum = CheckedCents::add(total, amount);
    if (!sum || !isAcceptedAmount(*sum))
        throw EntryBoundError(CheckedCents::tooLargeMessage());
    return *sum;
}

QString EntryBounds::tooManyDecimalsMessage()
{
    return QStringLiteral("El importe admite como máximo dos decimales (centavos).");
}

// A larger limit widens the range only from zero upwards: with 20,000,000,000,000, an amount of
// 15,000,000,000,000 cents passes but its negative does not. A limit below MaximumAmountCents
// narrows nothing, because accepted amounts pass first.
QString EntryBounds::boundsError(const QString& text, qint64 largest)
{
    const std::optional<qint64> cents = Money::parseToCents(text);
    // Text beyond 64-bit cents reads as nothing, but it is a number too large all the same.
    const bool tooLarge = cents ? !isAcceptedAmount(*cents) && !(*cents >= 0 && *cents <= largest)
                                : isNumberBeyondCents(text);
    return tooLarge ? tooLargeAmountMessage() : QString();
}

QString EntryBounds::amountError(const QString& text, qint64 largest)
{
    if (QString thousands = Money::thousandsSeparatorMessage(text); !thousands.isEmpty())
        return thousands;
    if (QString tooLarge = boundsError(text, largest); !tooLarge.isEmpty())
        return tooLarge;
    return decimalsError(text);
}

QString EntryBounds::unreadableAmountMessage()
{
    return QStringLiteral("Escribe el importe solo con números, sin $: 1000 (sin coma de miles) o 1.00 (con punto "
                          "decimal).");
}

QString EntryBounds::negativeAmountMessage()
{
    return QStringLiteral("El importe no puede ser negativo.");
}

std::optional<qint64> EntryBounds::readAmount(const QString& text, AmountSign sign, qint64 largest)
{
    // Blank text needs its own test because amountRefusal() has no complaint about it. Whatever
    // gets past this line has already been parsed successfully there.
    if (text.trimmed().isEmpty() || !amountRefusal(text, sign, largest).isEmpty())
        return std::nullopt;
    return Money::parseToCents(text);
}

QString EntryBounds::amountRefusal(const QString& text, AmountSign sign, qint64 largest)
{
    if (text.trimmed().isEmpty())
        return {};
    // Nobody writes a price as "125e-3": such text would be rounded to a cent nobody typed.
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return unreadableAmountMessage();
    // This runs before the unreadable test because a number beyond 64-bit cents also parses to
    // nothing, and would otherwise be reported as unreadable instead of too large.
    if (QString error = amountError(text, largest); !error.isEmpty())
        return error;
    const std::optional<qint64> cents = Money::parseToCents(text);
    if (!cents)
        return unreadableAmountMessage();
    // The sign comes last, so a negative amount that is also beyond the limit gets the size
    // message.
    if (sign == AmountSign::NotNegative && *cents < 0)
        return negativeAmountMessage();
    return {};
}

QString EntryBounds::decimalsError(const QString& text)
{
    // Cents are the smallest amount: a third decimal would be rounded away without a word.
    if (Money::parseToCents(text) && significantDecimals(text) > 2)
        return tooManyDecimalsMessage();
    return {};
}

} // namespace korvel
