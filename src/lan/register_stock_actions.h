#pragma once

#include "korvel_lan_bridge/korvel_json.h"
#include "lan/register_action_context.h"

namespace korvel {

/** What a remote register's user may do to the catalogue and stock, each behind its own permission. */
namespace RegisterStockActions {

/** Adds received quantities (and sent costs, as they are) to existing products, all or nothing. */
KorvelJsonObject receiveGoods(const RegisterActionContext& context);
/** Creates a product and its initial stock together. */
KorvelJsonObject createProduct(const RegisterActionContext& context);
/** The watched products with their stock and latest count. */
KorvelJsonObject listWatchedProducts(const RegisterActionContext& context);
/** Records a count of every watched product against every open shift of the shop. */
KorvelJsonObject recordWatchedCounts(const RegisterActionContext& context);

} // namespace RegisterStockActions

} // namespace korvel
