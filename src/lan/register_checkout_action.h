#pragma once

#include "korvel_lan_bridge/korvel_json.h"
#include "lan/register_action_context.h"

namespace korvel {

/**
 * Charges a remote register's open ticket ("ticketId") or a list of lines ("lines") on the device's open
 * shift through the same write path as the local till, and answers the receipt data the register prints.
 * Takes "cash", "card", "mixed", "credit" and "dollar"; nothing is printed here.
 */
KorvelJsonObject registerCheckout(const RegisterActionContext& context);

} // namespace korvel
