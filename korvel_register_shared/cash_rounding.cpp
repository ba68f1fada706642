#include "korvel_register_shared/cash_rounding.h"

namespace korvel {

qint64 roundCashTotalCents(qint64 cents)
{
    if (cents <= 0)
        return cents;
    const qint64 rest = cents % 100;
    const qint64 pesos = cents - rest;
    // A positive amount never rounds to nothing: 1 to 30 cents alone go up to the half peso.
    if (rest <= 30)
        return pesos > 0 ? pesos : 50;
    if (rest <= 65)
        return pesos + 50;
    return pesos + 100;
}

} // namespace korvel
