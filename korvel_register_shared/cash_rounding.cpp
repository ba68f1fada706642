#include "korvel_register_shared/cash_rounding.h"

namespace korvel {

qint64 roundCashTotalCents(qint64 cents)
{
    if (cents <= 0)
        return cents;
    const qint64 rest = cents % 100;
    const qint64 pesos = cents - rest;
    if (rest <= 30)
        return pesos;
    if (rest <= 65)
        return pesos + 50;
    return pesos + 100;
}

} // namespace korvel
