#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * The decimal text of a real that audit rows and product texts store: the shortest digits that read
 * back as the same double, always with a point (600.0, 1.5, -3.0, 0.0); exponent form with an explicit
 * sign below 1e-6 and from 1e21 on (1e-7, 1.5e-7, 1e+21). Readers parse it back as a number.
 * Not-a-number and infinities give "NaN", "Infinity" and "-Infinity".
 */
QString decimalText(double value);

/**
 * The shortest digits of @p value in plain notation (no point for whole numbers), or exponent form
 * below 1e-6 and from 1e21 on, as decimalText writes it. For finite values only.
 */
QString shortestDecimalDigits(double value);

} // namespace korvel
