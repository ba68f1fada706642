#pragma once

#include "korvel_lan_bridge/korvel_json.h"

#include <vector>

namespace korvel {

/**
 * The objects of a list member of a contingency batch ("sales", "items", ...): a member that is not a
 * list counts as an empty list; an element that is not an object fails the request like any value of
 * the wrong kind.
 */
std::vector<KorvelJsonObject> holvanoObjects(const KorvelJsonObject& parent, QStringView key);

/** The refusal of a supplier payment (a batch's cash-out) whose amount is not above zero. */
QString invalidSupplierPaymentMessage();

} // namespace korvel
