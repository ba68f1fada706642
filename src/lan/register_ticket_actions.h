#pragma once

#include "database/tables/products_table.h"
#include "database/tables/tickets_table.h"
#include "korvel_lan_bridge/korvel_json.h"
#include "lan/register_action_context.h"

#include <optional>

namespace korvel {

/**
 * A remote register's open tickets and product search. Every ticket action answers the ticket state:
 * the device's open tickets, the active one (the preferred one when it is open, else the oldest, a new
 * one when none is left) with its client, discount and lines.
 */
namespace RegisterTicketActions {

/**
 * The product search's step on the writer: the ids of the products whose texts hold the payload's "query"
 * (ProductRepository::searchMatches), none for a blank one. Only this needs the writer: the search index
 * lives on its connection.
 */
QStringList searchMatches(const RegisterActionContext& context);
/**
 * The product search's answer from what searchMatches() found for the same payload, on a read connection: up
 * to 15 active products, the one a code names, else @p matches ranked (ProductRepository::rankedMatches).
 */
KorvelJsonObject searchProducts(const RegisterActionContext& context, const QStringList& matches);
KorvelJsonObject ticketState(const RegisterActionContext& context);
KorvelJsonObject createTicket(const RegisterActionContext& context);
KorvelJsonObject renameTicket(const RegisterActionContext& context);
KorvelJsonObject deleteTicket(const RegisterActionContext& context);
KorvelJsonObject setTicketClient(const RegisterActionContext& context);
KorvelJsonObject addTicketProduct(const RegisterActionContext& context);
KorvelJsonObject setTicketQuantity(const RegisterActionContext& context);
KorvelJsonObject removeTicketItem(const RegisterActionContext& context);
/** Toggles the client's special price, or applies the best manual promotion. */
KorvelJsonObject applyPromotion(const RegisterActionContext& context);

/**
 * The open ticket of @p ticketId when it belongs to the session's device; else throws
 * KorvelLanException "El ticket ya no está disponible.".
 */
Ticket requireTicket(const RegisterActionContext& context, const QString& ticketId);

} // namespace RegisterTicketActions

} // namespace korvel
