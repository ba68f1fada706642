#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace korvel {

/**
 * The dollar's rate as the shop uses it: pesos per US dollar in thousandths, the precision a sale stores
 * (exchange_rate_millis) and every peer is sent. Every conversion of dollars to pesos goes through pesosOf(), so
 * what the payment page shows is what the sale stores, what the drawer expects and what the ticket prints.
 */
class ExchangeRate
{
public:
    /**
     * The rate of the setting (pesos per dollar, a real), rounded half away from zero to thousandths; nothing
     * when there is none or it rounds to no rate above zero.
     */
    static std::optional<ExchangeRate> fromSetting(std::optional<double> pesosPerDollar);
    /** A rate in thousandths (17.5 pesos per dollar is 17500); nothing below 1. */
    static std::optional<ExchangeRate> fromMillis(qint64 millis);

    /**
     * @p usdCents in cents of pesos at @p millis thousandths of a peso per dollar: the product exact, halves
     * away from zero; nothing when it does not fit in 64-bit cents.
     */
    static std::optional<qint64> pesosOf(qint64 usdCents, qint64 millis);
    std::optional<qint64> pesosOf(qint64 usdCents) const { return pesosOf(usdCents, _millis); }

    qint64 millis() const { return _millis; }
    /** The rate as a real, for what stores it so (the setting, a cash count). */
    double pesosPerDollar() const { return double(_millis) / 1000.0; }
    /** The rate as it is used: two decimals, three when it has them ("17.50", "17.235"). */
    QString text() const;
    /** text() of a rate stored in thousandths on a sale; "0.00" for none. */
    static QString textOfMillis(std::optional<qint64> millis);

    /**
     * Why @p pesosPerDollar cannot be kept as it is: a fourth decimal that a sale could not store, named with the
     * rates it can keep ("escribe 17.234 o 17.235"). Empty when it is kept to the thousandth.
     */
    static QString refusal(double pesosPerDollar);

    bool operator==(const ExchangeRate&) const = default;

private:
    explicit ExchangeRate(qint64 millis)
        : _millis(millis)
    { }

    qint64 _millis;
};

} // namespace korvel
