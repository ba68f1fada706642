/*
 * Computes a cart line's money in cents, each amount built on the one before: gross, subtotal,
 * then the tax inside it.
 */
#include "repositories/cart_line.h"

#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/money.h"

namespace korvel {

qint64 CartLine::grossCents() const
{
    return CheckedCents::lineAmountOrThrow(unitPrice(), quantity);
}

qint64 CartLine::subtotalCents() const
{
    return CheckedCents::subtractOrThrow(grossCents(), discountCents);
}

qint64 CartLine::embeddedTaxCents() const
{
    const qint64 rateBps = product.taxRateBps.value_or(0);
    if (rateBps == 0)
        return 0;
    const double subtotal = double(subtotalCents());
    // At 1600 a subtotal of 11600 contains 11600 − 11600 / 1.16 = 1600.
    return roundedCents(subtotal - subtotal / (1.0 + double(rateBps) / 10000.0));
}

} // namespace korvel
