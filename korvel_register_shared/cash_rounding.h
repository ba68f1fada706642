#pragma once

#include <QtGlobal>

namespace korvel {

/**
 * The cash rounding of payable totals and suggested prices, in 50-cent steps: 0 to 30 cents go down to
 * the whole peso, 31 to 65 to the half peso, 66 to 99 up to the next peso (1230 → 1200, 1231 → 1250,
 * 1266 → 1300). A positive amount never rounds to 0: 1 to 30 cents go up to 50. Amounts of 0 or less are
 * returned unchanged.
 */
qint64 roundCashTotalCents(qint64 cents);

} // namespace korvel
