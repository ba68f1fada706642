#pragma once

#include "korvel_lan_bridge/korvel_json.h"
#include "lan/register_action_context.h"

namespace korvel {

/**
 * A remote register's shift: its state, opening, cash movements, closing and past shifts, always of the
 * session's own device.
 */
namespace RegisterShiftActions {

/** The user, cash-count mode, exchange rate, open shift, last closed shift and clients. */
KorvelJsonObject state(const RegisterActionContext& context);
/** Opens the device's shift with "initialAmountCents", or answers the one already open. */
KorvelJsonObject openRegister(const RegisterActionContext& context);
/** Records a cash in or out once per operation id and register. */
KorvelJsonObject cashMovement(const RegisterActionContext& context);
/** Closes the device's shift with the counted cash. */
KorvelJsonObject closeRegister(const RegisterActionContext& context);
/** The device's 20 most recently opened closed shifts. */
KorvelJsonObject history(const RegisterActionContext& context);

} // namespace RegisterShiftActions

} // namespace korvel
