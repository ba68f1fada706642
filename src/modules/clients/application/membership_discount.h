#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * The membership discount as the clients screen shows and reads it: basis points (100 = 1 %) shown as a
 * percentage, typed as a percentage with a point for decimals.
 */
namespace MembershipDiscount {

/** The most a discount may be: 100 %. */
constexpr qint64 MaximumBps = 10'000;

/**
 * The typed percentage in basis points, rounded half away from zero (7.5 gives 750, 12.345 gives 1235),
 * or nothing when the trimmed text does not read as a finite number with a point (empty, "7,5", letters).
 * The range is not checked here.
 */
std::optional<qint64> bpsFromText(const QString& text);

/** Whether @p bps lies within 0 to 100 %. */
bool isInRange(qint64 bps);

/** The percentage without a sign: whole when a multiple of 100 (1000 gives 10), else two decimals (750 gives 7.50). */
QString percentText(qint64 bps);

} // namespace MembershipDiscount

} // namespace korvel
