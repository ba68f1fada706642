#pragma once

#include "korvel_lan_bridge/korvel_json.h"

#include <optional>
#include <vector>

namespace korvel {

/**
 * The objects of a list member of a contingency batch ("sales", "items", ...): a member that is not a
 * list counts as an empty list; an element that is not an object fails the request like any value of
 * the wrong kind.
 */
std::vector<KorvelJsonObject> holvanoObjects(const KorvelJsonObject& parent, QStringView key);

/**
 * How a refusal names one sale of a batch: its "id" as sent, else its "folio", else its place in the
 * batch ("número 2 del lote", counting from 1).
 */
QString holvanoSaleName(const KorvelJsonObject& sale, std::size_t index);

/**
 * How a refusal names one open ticket of a batch: its "name" as sent, else its "ticketNumber", else its
 * place in the batch ("número 2 del lote", counting from 1).
 */
QString holvanoTicketName(const KorvelJsonObject& ticket, std::size_t index);

/** The refusal of a supplier payment (a batch's cash-out) whose amount is not above zero. */
QString invalidSupplierPaymentMessage();

/**
 * The cents a supplier payment of a batch pays out: its "amountCents" when that is a whole number of at
 * least 1, else nothing (absent, null, 0, -0 or negative). The upload and the integration both judge a
 * payment by it, so a batch the integration would refuse is never stored to block the shift's close. A
 * value that is no whole number fails the request like any value of the wrong kind.
 */
std::optional<qint64> supplierPaymentCents(const KorvelJsonObject& movement);

} // namespace korvel
