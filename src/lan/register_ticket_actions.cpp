/*
 * Carries out a remote register's ticket requests and product searches, and builds the JSON it
 * gets back. Actions that change an existing ticket first pass its id through requireTicket(),
 * then write through TicketRepository, and last call ticketPayload(), which reads the tickets
 * again so that the reply comes from stored rows. Checks come before writes, and a refused request
 * leaves by KorvelLanException with a text in Spanish. Nothing is kept between calls:
 * repositories, session and payload all arrive in the context.
 */
#include "lan/register_ticket_actions.h"

#include "core/catalog/product_display.h"
#include "core/sales/promotion_math.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/client_pricing_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"
#include "repositories/ticket_repository.h"

#include <algorithm>

namespace korvel::RegisterTicketActions {

namespace {

// Counts products placed in the answer, not candidates looked at.
constexpr std::size_t maxFoundProducts = 15;

KorvelJsonObject ticketSummary(const Ticket& ticket)
{
    return {{QStringLiteral("id"), ticket.id},
            {QStringLiteral("number"), ticket.ticketNumber},
            {QStringLiteral("name"), optionalJson(ticket.name)},
            {QStringLiteral("clientId"), optionalJson(ticket.clientId)}};
}

// Name, price and discount come from the line itself; the product only supplies the unit, with
// "pieza" when it can no longer be found. The discount is for the whole line, so it is subtracted
// once, after price times quantity is rounded to cents: 1250 cents at quantity 1.5 gives 1875, and
// a discount of 100 leaves 1775.
KorvelJsonObject lineJson(const TicketItem& line, const std::optional<Product>& product)
{
    return {{QStringLiteral("id"), line.id},
            {QStringLiteral("productId"), line.productId},
            {QStringLiteral("name"), line.productNameSnapshot},
            {QStringLiteral("unit"), product ? product->unit : QStringLiteral("pieza")},
            {QStringLiteral("quantity"), registerRealJson(line.quantity)},
            {QStringLiteral("quantityStep"), registerRealJson(line.quantityStep)},
            {QStringLiteral("unitPriceCents"), line.unitPriceCents},
            {QStringLiteral("discountCents"), line.discountCents},
            {QStringLiteral("subtotalCents"),
             roundedCents(static_cast<double>(line.unitPriceCents) * line.quantity) - line.discountCents},
            {QStringLiteral("note"), optionalJson(line.note)}};
}

/** The ticket state with @p preferred active when it is one of the device's open tickets. */
KorvelJsonObject ticketPayload(const RegisterActionContext& context, const std::optional<QString>& preferred)
{
    Repositories& repositories = context.repositories;
    TicketRepository& tickets = repositories.tickets();
    const RegisterSession& session = context.session;
    std::vector<Ticket> open = tickets.watchOpen(session.deviceId);
    // The list must hold a ticket before open.front() is used below, so a device with none gets
    // one and the list is read again.
    if (open.empty()) {
        tickets.ensureActive(session.deviceId, session.userId);
        open = tickets.watchOpen(session.deviceId);
    }
    // An absent preferred id equals no ticket id, so it ends in the fallback just like an id that
    // is not in the list.
    const auto preferredTicket = std::find_if(open.begin(), open.end(),
                                              [&preferred](const Ticket& ticket) { return ticket.id == preferred; });
    // This refers to an element of the open list, which must not be changed from here on.
    const Ticket& active = preferredTicket != open.end() ? *preferredTicket : open.front();

    KorvelJsonArray summaries;
    for (const Ticket& ticket : open)
        summaries.push_back(ticketSummary(ticket));
    KorvelJsonArray items;
    // The product is looked up again for each line; one that is gone still leaves its line in the
    // reply.
    for (const TicketItem& line : tickets.watchItems(active.id))
        items.push_back(lineJson(line, repositories.products().getById(line.productId)));
    return {{QStringLiteral("tickets"), std::move(summaries)},
            {QStringLiteral("activeTicketId"), active.id},
            {QStringLiteral("clientId"), optionalJson(active.clientId)},
            {QStringLiteral("discountCents"), active.discountCents},
            {QStringLiteral("items"), std::move(items)}};
}

// Looks only among the lines of the given ticket, so an item id from another ticket finds nothing.
// As callers pass a ticket that requireTicket() accepted, this also keeps a register from changing
// another device's lines.
std::optional<TicketItem> lineOf(const RegisterActionContext& context, const Ticket& ticket, const QString& itemId)
{
    for (const TicketItem& line : context.repositories.tickets().watchItems(ticket.id)) {
        if (line.id == itemId)
            return line;
    }
    return std::nullopt;
}

/** The ticket named by the payload's "ticketId", checked. */
Ticket payloadTicket(const RegisterActionContext& context)
{
    return requireTicket(context, context.payload.rawText(u"ticketId").value_or(QString()));
}

/** The active manual promotion of the product that saves the most on the line, set on the line. */
void applyBestPromotion(const RegisterActionContext& context, const TicketItem& line, const Product& product)
{
    std::vector<SaleMode> promotions;
    for (const SaleMode& mode : context.repositories.products().saleModes(product.id)) {
        // Modes marked autoApply are left out, so they are never applied through this request.
        if (mode.modeType == u"promotion" && !mode.autoApply)
            promotions.push_back(mode);
    }
    // The saving is worked out from the product's current sale price, not the line's own price,
    // which may differ. That is why setLine() below writes this same price with it: at 1000 cents,
    // quantity 3 and a saving of 500, the line totals 2500.
    const std::optional<PromotionResult> best
        = PromotionMath::bestResult(product.salePriceCents, promotions, line.quantity);
    // With no promotion to apply the line stays as it was, and the request still answers normally.
    if (!best)
        return;
    const QString label = best->mode.label.value_or(QString()).trimmed();
    const QString note = label.isEmpty() ? QStringLiteral("Promo aplicada (F11)")
                                         : QStringLiteral("Promo aplicada (F11): ") + label;
    context.repositories.tickets().setLine(line, product.salePriceCents, best->savingCents, note);
}

/** The text a product search looks for, trimmed; empty when blank or absent. */
QString searchedText(const RegisterActionContext& context)
{
    return context.payload.text(u"query").value_or(QString());
}

} // namespace

// The null test must come first, as the other two read the ticket. An unknown id, another device's
// ticket and one that is no longer open all get the same message.
Ticket requireTicket(const RegisterActionContext& context, const QString& ticketId)
{
    const std::optional<Ticket> ticket = context.repositories.tickets().watchOne(ticketId);
    if (!ticket || ticket->deviceId != context.session.deviceId || ticket->status != u"open")
        throw KorvelLanException(QStringLiteral("El ticket ya no está disponible."));
    return *ticket;
}

QStringList searchMatches(const RegisterActionContext& context)
{
    const QString query = searchedText(context);
    return query.isEmpty() ? QStringList() : context.repositories.products().searchMatches(query);
}

KorvelJsonObject searchProducts(const RegisterActionContext& context, const QStringList& matches)
{
    const QString query = searchedText(context);
    KorvelJsonArray found;
    if (!query.isEmpty()) {
        ProductRepository& products = context.repositories.products();
        std::vector<Product> candidates;
        // A product found by its code is the only candidate, even when the query also matches
        // other products' texts.
        if (std::optional<Product> byCode = products.findByCode(query))
            candidates.push_back(*byCode);
        else
            candidates = products.rankedMatches(query, matches);
        // The limit is tested against the products already accepted, so inactive ones take no
        // place: with 20 candidates of which the first 5 are inactive, the other 15 are all sent.
        for (const Product& product : candidates) {
            if (found.size() == maxFoundProducts)
                break;
            if (!product.active)
                continue;
            // A product that is not physical gets -1 as its stock, without an inventory lookup;
            // the itemType sent beside it tells the reader which case applies.
            const bool physical = product.itemType == u"physical";
            found.push_back(KorvelJsonObject {
                {QStringLiteral("id"), product.id},
                {QStringLiteral("name"), ProductDisplayName::displayName(product)},
                {QStringLiteral("unit"), product.unit},
                {QStringLiteral("itemType"), product.itemType},
                {QStringLiteral("salePriceCents"), product.salePriceCents},
                {QStringLiteral("costPriceCents"), product.costPriceCents.value_or(0)},
                {QStringLiteral("stock"),
                 physical ? registerRealJson(context.repositories.inventory().getSellableQuantity(product))
                          : KorvelJsonValue(-1)}});
        }
    }
    return {{QStringLiteral("products"), std::move(found)}};
}

// Unlike the other actions, this one does not refuse an id that is no longer open: the reply
// simply has another ticket active. It can also write, since ticketPayload() opens a ticket for a
// device that has none.
KorvelJsonObject ticketState(const RegisterActionContext& context)
{
    return ticketPayload(context, context.payload.rawText(u"ticketId"));
}

KorvelJsonObject createTicket(const RegisterActionContext& context)
{
    const Ticket ticket = context.repositories.tickets().create(context.session.deviceId, context.session.userId,
                                                                context.payload.rawText(u"name"));
    return ticketPayload(context, ticket.id);
}

KorvelJsonObject renameTicket(const RegisterActionContext& context)
{
    const Ticket ticket = payloadTicket(context);
    context.repositories.tickets().rename(ticket, context.payload.rawText(u"name"));
    return ticketPayload(context, ticket.id);
}

KorvelJsonObject deleteTicket(const RegisterActionContext& context)
{
    // Checked before the deletion, so a register cannot delete another device's ticket.
    const Ticket ticket = payloadTicket(context);
    try {
        // Only StateError is turned into a message for the user; other exceptions pass through
        // unchanged.
        context.repositories.tickets().deleteEmpty(ticket);
    } catch (const StateError&) {
        throw KorvelLanException(QStringLiteral("El ticket tiene productos: quítalos o cóbralo antes de borrarlo."));
    }
    // The deleted ticket can no longer be active, so no preference is given.
    return ticketPayload(context, std::nullopt);
}

KorvelJsonObject setTicketClient(const RegisterActionContext& context)
{
    const Ticket ticket = payloadTicket(context);
    const QString clientId = context.payload.rawText(u"clientId").value_or(QString());
    // A missing or empty client id means the ticket is to have no client, which needs no client
    // check.
    const std::optional<QString> client = clientId.isEmpty() ? std::nullopt : std::optional(clientId);
    // Must stay ahead of setClient(), so that a client refused here is never written to the
    // ticket.
    if (client)
        requireClientSale(context, client);
    context.repositories.tickets().setClient(ticket.id, client);
    return ticketPayload(context, ticket.id);
}

KorvelJsonObject addTicketProduct(const RegisterActionContext& context)
{
    const Ticket ticket = payloadTicket(context);
    const std::optional<Product> product
        = context.repositories.inventory().productToSell(context.payload.rawText(u"productId").value_or(QString()));
    // A missing quantity means one unit here, whereas setTicketQuantity() reads it as 0 and
    // refuses it.
    const double quantity = context.payload.real(u"quantity").value_or(1);
    // Written as a negated comparison so that NaN is refused too; a test for quantity <= 0 would
    // let it through.
    if (!product || !(quantity > 0))
        throw KorvelLanException(QStringLiteral("Producto o cantidad inválida."));
    // A weighed line is set by hand at the register too.
    const double step = SaleQuantityRule::pieceStep(product->unit).value_or(0);
    // The step is 0 for a unit without a piece step.
    context.repositories.tickets().addProduct(ticket.id, *product, quantity, step);
    return ticketPayload(context, ticket.id);
}

KorvelJsonObject setTicketQuantity(const RegisterActionContext& context)
{
    const Ticket ticket = payloadTicket(context);
    const std::optional<TicketItem> line = lineOf(context, ticket, context.payload.rawText(u"itemId").value_or(QString()));
    const double quantity = context.payload.real(u"quantity").value_or(0);
    if (!line || !(quantity > 0))
        throw KorvelLanException(QStringLiteral("Renglón o cantidad inválida."));
    context.repositories.tickets().setQuantity(*line, quantity);
    return ticketPayload(context, ticket.id);
}

// Taking a line off needs this action, because setTicketQuantity() refuses a quantity of zero.
KorvelJsonObject removeTicketItem(const RegisterActionContext& context)
{
    const Ticket ticket = payloadTicket(context);
    const std::optional<TicketItem> line = lineOf(context, ticket, context.payload.rawText(u"itemId").value_or(QString()));
    if (!line)
        throw KorvelLanException(QStringLiteral("Renglón no encontrado."));
    context.repositories.tickets().removeItem(*line);
    return ticketPayload(context, ticket.id);
}

// A special price of the ticket's client comes first: promotions are considered only when there is
// none. Both branches that handle a special price set the discount to 0, so a promotion's saving
// is not added on top of it.
KorvelJsonObject applyPromotion(const RegisterActionContext& context)
{
    const Ticket ticket = payloadTicket(context);
    const std::optional<TicketItem> line = lineOf(context, ticket, context.payload.rawText(u"itemId").value_or(QString()));
    if (!line)
        throw KorvelLanException(QStringLiteral("Selecciona un producto."));
    const std::optional<Product> product = context.repositories.products().getById(line->productId);
    if (!product)
        throw KorvelLanException(QStringLiteral("Producto no encontrado."));
    // Stands both for a ticket without a client and for a client without a price for this product.
    // Zero would not do, as it could be a real price.
    const qint64 noSpecialPrice = -1;
    const qint64 special = ticket.clientId
        ? context.repositories.clientPricing().priceFor(*ticket.clientId, product->id).value_or(noSpecialPrice)
        : noSpecialPrice;
    TicketRepository& tickets = context.repositories.tickets();
    // The line's present price decides the direction of the toggle. With a sale price of 1000 and
    // a special price of 900, a line at 1000 goes to 900 with the note; the next request finds
    // 900, puts 1000 back and passes no note.
    if (special == noSpecialPrice)
        applyBestPromotion(context, *line, *product);
    else if (line->unitPriceCents == special)
        tickets.setLine(*line, product->salePriceCents, 0, std::nullopt, true);
    else
        tickets.setLine(*line, special, 0, QStringLiteral("Precio especial de cliente"));
    return ticketPayload(context, ticket.id);
}

} // namespace korvel::RegisterTicketActions
