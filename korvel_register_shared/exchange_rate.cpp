/*
 * Converts a rate given as a real into whole thousandths once, so that conversion and text then
 * work on integers. Both factories refuse anything below one thousandth. fromSetting() rounds a
 * fourth decimal without saying so; refusal() is the separate check that reports it, and its empty
 * answer for zero, negative or non-finite input does not mean that such a rate is usable.
 */
#include "korvel_register_shared/exchange_rate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel {

namespace {

/** Past this many thousandths a real no longer holds every whole number: no rate is that large. */
constexpr double largestMillis = 9007199254740992.0; // 2^53

// Needs millis of 0 or more, or the remainder would carry a sign. 17500 leaves 500, a multiple of
// 10, and gives "17.50"; 17235 gives "17.235".
QString millisText(qint64 millis)
{
    const qint64 fraction = millis % 1000;
    const QString whole = QString::number(millis / 1000);
    if (fraction % 10 == 0)
        return whole + QLatin1Char('.') + QStringLiteral("%1").arg(fraction / 10, 2, 10, QLatin1Char('0'));
    return whole + QLatin1Char('.') + QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
}

} // namespace

std::optional<ExchangeRate> ExchangeRate::fromSetting(std::optional<double> pesosPerDollar)
{
    if (!pesosPerDollar || !std::isfinite(*pesosPerDollar) || *pesosPerDollar <= 0)
        return std::nullopt;
    const double scaled = *pesosPerDollar * 1000.0;
    if (scaled >= largestMillis)
        return std::nullopt;
    return fromMillis(std::llround(scaled));
}

std::optional<ExchangeRate> ExchangeRate::fromMillis(qint64 millis)
{
    if (millis < 1)
        return std::nullopt;
    return ExchangeRate(millis);
}

std::optional<qint64> ExchangeRate::pesosOf(qint64 usdCents, qint64 millis)
{
    const __int128 product = static_cast<__int128>(usdCents) * millis;
    __int128 pesos = product / 1000;
    const __int128 rest = product % 1000;
    // The remainder has the sign of the product, so each sign needs its own branch: 1 cent at
    // 17500 leaves 17 and 500, giving 18, and -1 gives -18.
    if (rest >= 500)
        ++pesos;
    else if (rest <= -500)
        --pesos;
    if (pesos > std::numeric_limits<qint64>::max() || pesos < std::numeric_limits<qint64>::min())
        return std::nullopt;
    return static_cast<qint64>(pesos);
}

QString ExchangeRate::text() const
{
    return millisText(_millis);
}

QString ExchangeRate::textOfMillis(std::optional<qint64> millis)
{
    return millisText(std::max<qint64>(millis.value_or(0), 0));
}

QString ExchangeRate::refusal(double pesosPerDollar)
{
    if (!std::isfinite(pesosPerDollar) || pesosPerDollar <= 0)
        return {};
    const double scaled = pesosPerDollar * 1000.0;
    if (scaled >= largestMillis)
        return QStringLiteral("Ese tipo de cambio es demasiado grande para guardarse.");
    const double nearest = std::round(scaled);
    // Binary multiplication can miss a whole thousandth slightly; without this tolerance, a rate
    // of three decimals could be refused as having a fourth.
    if (std::abs(scaled - nearest) <= 1e-6 + scaled * 1e-15)
        return {};
    const qint64 below = static_cast<qint64>(std::floor(scaled));
    const QString choices
        = below >= 1 ? millisText(below) + QStringLiteral(" o ") + millisText(below + 1) : millisText(below + 1);
    return QStringLiteral("El tipo de cambio lleva como máximo tres decimales, los que guarda cada venta: escribe ")
        + choices + QLatin1Char('.');
}

} // namespace korvel
