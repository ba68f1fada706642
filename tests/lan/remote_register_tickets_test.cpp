/*
 * Sends ticket and product-search actions as two logged-in registers and checks the JSON state or
 * the error text that comes back, and in places the rows left in the database. A ticket case asks
 * for a state or creates a ticket, takes the active ticket's id from the answer and passes it with
 * what follows. An action that must succeed goes through a helper that unwraps its data; a refusal
 * goes through the raw call so that its error can be compared. The search cases hold the
 * register's answer against the same search made directly on the repositories.
 */
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "lan/register_action_context.h"
#include "remote_register_fixture.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "support/case_name.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

// The one answer for a ticket that is another register's, was deleted or has an unknown id, so the
// sender learns nothing about which of the three it was.
const QString gone = u"El ticket ya no está disponible."_s;
const QString generic = u"No se pudo procesar la solicitud."_s;

class RemoteTickets : public RemoteRegisterTest
{
public:
    RemoteTickets()
    {
        // The logins come before the permission is written, so the grant to ana has to hold for a
        // session that is already open.
        EXPECT_TRUE(login(r1).ok());
        EXPECT_TRUE(login(r2, u"beto"_s, u"2222"_s).ok());
        // The price of 1500 cents is what later amounts start from. The stock is left to the
        // fixture's default, which must stay below 11 for the moreThanStock refusal to hold.
        soda = addProduct(u"Refresco"_s, {.priceCents = 1500});
        // ana may sell to clients, beto may not.
        sql(u"UPDATE users SET permissions_json = '[\"clients\"]' WHERE id = 'ana'"_s);
        addClient(u"c-1"_s);
        addClient(u"c-archivado"_s, true);
    }

    // Sends an action that must succeed and returns its data. EXPECT lets the test go on after a
    // refusal, with the action and the error printed, so a caller may still read a state that
    // holds nothing useful.
    KorvelJsonObject ticket(const QString& deviceId, const QString& action, KorvelJsonObject payload = {})
    {
        const LanCallResult result = act(deviceId, action, std::move(payload));
        EXPECT_TRUE(result.ok()) << qPrintable(action + u": "_s + result.error());
        return result.data();
    }

    KorvelJsonObject firstItem(const KorvelJsonObject& state)
    {
        const KorvelJsonArray& items = state.value(u"items").toArray();
        return items.empty() ? KorvelJsonObject() : items.front().toObject();
    }

    QString activeId(const KorvelJsonObject& state) { return state.value(u"activeTicketId").text(); }

    QString soda;
};

KorvelJsonObject onTicket(const QString& ticketId, KorvelJsonObject rest = {})
{
    rest.insert(u"ticketId"_s, ticketId);
    return rest;
}

TEST_F(RemoteTickets, FirstStateCreatesATicketAndOthersTicketsStayHidden)
{
    const KorvelJsonObject mine = ticket(r1, u"ticketState"_s);
    ASSERT_EQ(mine.value(u"tickets").toArray().size(), 1u);
    // The whole text is compared, so the order of the fields, the nulls of an unnamed ticket
    // without a client and the absence of further fields are all fixed.
    EXPECT_EQ(toCompactJson(mine),
              uR"({"tickets":[{"id":")" + activeId(mine) + uR"(","number":1,"name":null,"clientId":null}],)"
                  uR"("activeTicketId":")" + activeId(mine) + uR"(","clientId":null,"discountCents":0,"items":[]})");
    // r2 sends r1's id on purpose. Unlike the ticket-changing actions, ticketState does not refuse
    // a foreign id: it falls back to a ticket of the asking register.
    const KorvelJsonObject theirs = ticket(r2, u"ticketState"_s, {{u"ticketId"_s, activeId(mine)}});
    EXPECT_NE(activeId(theirs), activeId(mine));
    EXPECT_EQ(theirs.value(u"tickets").toArray().size(), 1u);
}

TEST_F(RemoteTickets, AddingMergesByProductAndPricesWholeCents)
{
    const QString cheese = addProduct(u"Queso"_s, {.priceCents = 1500, .unit = u"kg"_s});
    const QString id = activeId(ticket(r1, u"ticketState"_s));
    // No quantity is sent, which counts as one, so the line holds 1 kg before the next add.
    ticket(r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, cheese}});
    const KorvelJsonObject state = ticket(
        r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, cheese}, {u"quantity"_s, real(u"1.5")}});
    ASSERT_EQ(state.value(u"items").toArray().size(), 1u);
    const KorvelJsonObject line = firstItem(state);
    EXPECT_EQ(line.value(u"quantity").text(), u"2.5");
    EXPECT_EQ(line.value(u"unit").text(), u"kg");
    // 1 + 1.5 = 2.5 kg at 1500 cents gives 3750, written without decimals.
    EXPECT_EQ(line.value(u"subtotalCents").text(), u"3750");
    EXPECT_EQ(line.value(u"quantityStep").text(), u"0") << "a weighed line is set by hand";
    const KorvelJsonObject pieces
        = ticket(r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, soda}, {u"quantity"_s, 2}});
    EXPECT_EQ(pieces.value(u"items").toArray().back().toObject().value(u"quantityStep").text(), u"1");
}

// A product sold by the piece steps by one piece whatever word its unit is written with.
TEST_F(RemoteTickets, APieceOfAnyUnitWordStepsByOne)
{
    const QString box = addProduct(u"Galletas"_s, {.priceCents = 4000, .unit = u"Caja"_s});
    const QString id = activeId(ticket(r1, u"ticketState"_s));
    const KorvelJsonObject state
        = ticket(r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, box}, {u"quantity"_s, 3}});
    EXPECT_EQ(firstItem(state).value(u"quantityStep").text(), u"1");
}

// No line of a priced product is worth nothing (a piece moves whole: see the refusals below).
TEST_F(RemoteTickets, NoPricedLineIsFree)
{
    // Sold by the kg, so a small fraction gets past the rule on whole pieces and reaches the check
    // on the line's amount.
    const QString salt = addProduct(u"Sal"_s, {.priceCents = 1200, .unit = u"kg"_s});
    const QString id = activeId(ticket(r1, u"ticketState"_s));
    // 0.0004 kg at 1200 cents per kg is 0.48 cents, which rounds to 0, so the line is refused.
    EXPECT_EQ(act(r1, u"addTicketProduct"_s, onTicket(id, {{u"productId"_s, salt}, {u"quantity"_s, real(u"0.0004")}}))
                  .error(),
              SaleQuantityRule::freeLineMessage());
    const KorvelJsonObject state = ticket(
        r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, salt}, {u"quantity"_s, real(u"0.02")}});
    EXPECT_EQ(firstItem(state).value(u"subtotalCents").text(), u"24");
}

/** A ticket action sent with values it must refuse; nothing changes. */
struct TicketRefusal
{
    const char* name;
    QString action;
    /** Filled with the open ticket's id and its one line's id. */
    std::function<KorvelJsonObject(const QString& ticketId, const QString& itemId, const QString& productId)> payload;
    QString error;
};

class RemoteTicketRefusals : public RemoteTickets, public ::testing::WithParamInterface<TicketRefusal>
{
};

// Puts one soda on a ticket, sends the refused action and compares the ticket's state before and
// after as text. An action that answers the right error but has already changed the ticket fails
// on the second comparison.
TEST_P(RemoteTicketRefusals, ChangeNothing)
{
    const TicketRefusal& c = GetParam();
    const QString id = activeId(ticket(r1, u"ticketState"_s));
    const KorvelJsonObject before = ticket(r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, soda}});
    const QString itemId = firstItem(before).value(u"id").text();
    const LanCallResult refused = act(r1, c.action, c.payload(id, itemId, soda));
    EXPECT_EQ(refused.error(), c.error);
    EXPECT_EQ(toCompactJson(ticket(r1, u"ticketState"_s, {{u"ticketId"_s, id}})), toCompactJson(before));
}

// The payload functions get the real ids and leave out or spoil something. The quantityZero case
// sends no quantity at all: for setTicketQuantity that is invalid, although addTicketProduct takes
// it as one piece. The deleteWithLines case relies on the soda line put there by the test, and
// foreignTicket names an id that was not created here, which answers like a deleted one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteTicketRefusals,
    ::testing::Values(
        TicketRefusal {"zeroQuantity", u"addTicketProduct"_s,
                       [](auto id, auto, auto p) { return onTicket(id, {{u"productId"_s, p}, {u"quantity"_s, 0}}); },
                       u"Producto o cantidad inválida."_s},
        TicketRefusal {"negativeQuantity", u"addTicketProduct"_s,
                       [](auto id, auto, auto p) { return onTicket(id, {{u"productId"_s, p}, {u"quantity"_s, -1}}); },
                       u"Producto o cantidad inválida."_s},
        TicketRefusal {"unknownProduct", u"addTicketProduct"_s,
                       [](auto id, auto, auto) { return onTicket(id, {{u"productId"_s, u"p-nada"_s}}); },
                       u"Producto o cantidad inválida."_s},
        TicketRefusal {"quantityAsText", u"addTicketProduct"_s,
                       [](auto id, auto, auto p) {
                           return onTicket(id, {{u"productId"_s, p}, {u"quantity"_s, u"2"_s}});
                       },
                       generic},
        TicketRefusal {"halfAPiece", u"addTicketProduct"_s,
                       [](auto id, auto, auto p) {
                           // Built with number so that it travels as a JSON number; as text it
                           // would be refused for its type and not for being half a piece.
                           return onTicket(id, {{u"productId"_s, p}, {u"quantity"_s, KorvelJsonValue::number(u"0.5"_s)}});
                       },
                       SaleQuantityRule::fractionOfPieceMessage()},
        TicketRefusal {"aPieceAndAHalf", u"setTicketQuantity"_s,
                       [](auto id, auto i, auto) {
                           return onTicket(id, {{u"itemId"_s, i}, {u"quantity"_s, KorvelJsonValue::number(u"1.5"_s)}});
                       },
                       SaleQuantityRule::fractionOfPieceMessage()},
        TicketRefusal {"moreThanStock", u"setTicketQuantity"_s,
                       [](auto id, auto i, auto) { return onTicket(id, {{u"itemId"_s, i}, {u"quantity"_s, 11}}); },
                       generic},
        TicketRefusal {"quantityZero", u"setTicketQuantity"_s,
                       [](auto id, auto i, auto) { return onTicket(id, {{u"itemId"_s, i}}); },
                       u"Renglón o cantidad inválida."_s},
        TicketRefusal {"unknownLine", u"removeTicketItem"_s,
                       [](auto id, auto, auto) { return onTicket(id, {{u"itemId"_s, u"x"_s}}); },
                       u"Renglón no encontrado."_s},
        TicketRefusal {"promotionWithoutLine", u"applyPromotion"_s,
                       [](auto id, auto, auto) { return onTicket(id, {{u"itemId"_s, u"x"_s}}); },
                       u"Selecciona un producto."_s},
        TicketRefusal {"deleteWithLines", u"deleteTicket"_s, [](auto id, auto, auto) { return onTicket(id); },
                       u"El ticket tiene productos: quítalos o cóbralo antes de borrarlo."_s},
        TicketRefusal {"archivedClient", u"setTicketClient"_s,
                       [](auto id, auto, auto) { return onTicket(id, {{u"clientId"_s, u"c-archivado"_s}}); },
                       u"Selecciona un cliente activo"_s},
        TicketRefusal {"unknownClient", u"setTicketClient"_s,
                       [](auto id, auto, auto) { return onTicket(id, {{u"clientId"_s, u"c-nadie"_s}}); },
                       u"Selecciona un cliente activo"_s},
        TicketRefusal {"foreignTicket", u"renameTicket"_s,
                       [](auto, auto, auto) { return onTicket(u"t-de-otra"_s, {{u"name"_s, u"x"_s}}); }, gone}),
    CaseName());

// A line without stock to check once took 1e308 twice (an infinite quantity) or 1e999 at once, and the
// ticket could then never be charged: a line quantity is finite and at most 999,999.
TEST_F(RemoteTickets, ALineQuantityStaysFiniteAndWithinTheLargestLine)
{
    // Without a stock there is no shelf quantity to refuse the large numbers, so the bound on the
    // line itself has to do it.
    const QString service
        = addProduct(u"Servicio"_s, {.priceCents = 100, .stock = std::nullopt, .itemType = u"service"_s});
    const QString id = activeId(ticket(r1, u"ticketState"_s));
    const KorvelJsonObject before = ticket(r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, service}});
    const QString itemId = firstItem(before).value(u"id").text();
    // 1e308 still fits a double, 1e999 overflows to infinity, and 999999.5 passes the limit by
    // half a unit, so a finite, an infinite and a narrow excess are covered.
    for (const char16_t* quantity : {u"1e308", u"1e999", u"999999.5"}) {
        SCOPED_TRACE(QString::fromUtf16(quantity).toStdString());
        EXPECT_EQ(act(r1, u"addTicketProduct"_s, onTicket(id, {{u"productId"_s, service}, {u"quantity"_s, real(quantity)}}))
                      .error(),
                  EntryBounds::tooLargeQuantityMessage());
        EXPECT_EQ(act(r1, u"setTicketQuantity"_s, onTicket(id, {{u"itemId"_s, itemId}, {u"quantity"_s, real(quantity)}}))
                      .error(),
                  EntryBounds::tooLargeQuantityMessage());
    }
    EXPECT_EQ(toCompactJson(ticket(r1, u"ticketState"_s, {{u"ticketId"_s, id}})), toCompactJson(before));
    const KorvelJsonObject most
        = ticket(r1, u"setTicketQuantity"_s, onTicket(id, {{u"itemId"_s, itemId}, {u"quantity"_s, 999'999}}));
    EXPECT_EQ(firstItem(most).value(u"subtotalCents").text(), u"99999900");
}

// A product priced before amounts were bounded (5×10^18 cents) once showed a line of $0.00 for two units and
// wrapped the total for two lines: no such line reaches the ticket.
TEST_F(RemoteTickets, ALineWhoseAmountPassesTheLargestAmountIsRefused)
{
    // 5×10^18 fits a signed 64-bit integer, whose largest value is about 9.22×10^18, but two units
    // make 10^19, which does not.
    const QString huge = addProduct(u"Caro"_s, {.priceCents = 5'000'000'000'000'000'000, .stock = std::nullopt,
                                                .itemType = u"service"_s});
    const QString id = activeId(ticket(r1, u"ticketState"_s));
    // One unit would not overflow, yet it is refused too: the largest amount allowed lies below
    // what the integer can hold.
    EXPECT_EQ(act(r1, u"addTicketProduct"_s, onTicket(id, {{u"productId"_s, huge}})).error(),
              CheckedCents::tooLargeMessage());
    EXPECT_EQ(act(r1, u"addTicketProduct"_s, onTicket(id, {{u"productId"_s, huge}, {u"quantity"_s, 2}})).error(),
              CheckedCents::tooLargeMessage());
    // Counts the stored lines directly, so a line written in spite of the refusal would show here.
    EXPECT_EQ(count(u"ticket_items"_s), 0);
}

TEST_F(RemoteTickets, ClientsNeedTheClientsPermission)
{
    const QString id = activeId(ticket(r1, u"ticketState"_s));
    EXPECT_EQ(ticket(r1, u"setTicketClient"_s, {{u"ticketId"_s, id}, {u"clientId"_s, u"c-1"_s}})
                  .value(u"clientId")
                  .text(),
              u"c-1");
    // beto may not pick clients.
    const QString his = activeId(ticket(r2, u"ticketState"_s));
    // Uses beto's own ticket, so the refusal comes from the permission and not from the ticket
    // being out of reach.
    EXPECT_EQ(act(r2, u"setTicketClient"_s, {{u"ticketId"_s, his}, {u"clientId"_s, u"c-1"_s}}).error(),
              u"No tienes permiso para esta función.");
    // Taking the client off needs nothing.
    EXPECT_TRUE(ticket(r1, u"setTicketClient"_s, {{u"ticketId"_s, id}}).value(u"clientId").isNull());
}

TEST_F(RemoteTickets, EveryTicketActionRefusesAnotherRegistersOrAGoneTicket)
{
    const QString theirs = activeId(ticket(r2, u"ticketState"_s));
    const QString mine = activeId(ticket(r1, u"createTicket"_s, {{u"name"_s, u"Mesa 2"_s}}));
    ASSERT_TRUE(act(r1, u"deleteTicket"_s, {{u"ticketId"_s, mine}}).ok());
    for (const QString& ticketId : {theirs, mine}) {
        for (const QString& action : {u"renameTicket"_s, u"deleteTicket"_s, u"setTicketClient"_s, u"addTicketProduct"_s,
                                      u"setTicketQuantity"_s, u"removeTicketItem"_s, u"applyPromotion"_s}) {
            // The same payload goes to all seven actions, and for some it lacks a name, a line or
            // a quantity. The answer is still about the ticket, so the ticket has to be checked
            // before the rest of the payload.
            EXPECT_EQ(act(r1, action, {{u"ticketId"_s, ticketId}, {u"productId"_s, soda}}).error(), gone)
                << qPrintable(action);
        }
    }
}

TEST_F(RemoteTickets, DeletingTheLastEmptyTicketGivesAFreshOne)
{
    const KorvelJsonObject first = ticket(r1, u"ticketState"_s);
    const KorvelJsonObject after = ticket(r1, u"deleteTicket"_s, {{u"ticketId"_s, activeId(first)}});
    EXPECT_NE(activeId(after), activeId(first));
    EXPECT_EQ(after.value(u"tickets").toArray().size(), 1u);
}

TEST_F(RemoteTickets, PromotionTogglesTheClientPriceOrAppliesTheBestBundle)
{
    const QString chips = addProduct(u"Papas"_s, {.priceCents = 1000});
    // Three for 2500 cents, against 3 x 1000 = 3000 at the list price. The label is stored with
    // spaces around it so that the note below shows it trimmed.
    sql(u"INSERT INTO sale_modes (id, product_id, mode_type, label, preset_quantity, preset_price_cents, active,"
        u" auto_apply, sort_order, created_at) VALUES ('m-1', ?, 'promotion', ' 3x25 ', 3, 2500, 1, 0, 0,"
        u" '2026-01-01T00:00:00.000')"_s,
        {chips});
    sql(u"INSERT INTO client_product_prices (id, client_id, product_id, price_cents, created_at, updated_at)"
        u" VALUES ('cp-1', 'c-1', ?, 1200, '2026-01-01T00:00:00.000', '2026-01-01T00:00:00.000')"_s,
        {soda});

    const QString id = activeId(ticket(r1, u"ticketState"_s));
    KorvelJsonObject state = ticket(r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, chips}});
    const QString chipsLine = firstItem(state).value(u"id").text();
    // One bag is below the bundle: nothing changes, and the answer is still the state.
    state = ticket(r1, u"applyPromotion"_s, {{u"ticketId"_s, id}, {u"itemId"_s, chipsLine}});
    EXPECT_TRUE(firstItem(state).value(u"note").isNull());
    ticket(r1, u"setTicketQuantity"_s, {{u"ticketId"_s, id}, {u"itemId"_s, chipsLine}, {u"quantity"_s, 3}});
    state = ticket(r1, u"applyPromotion"_s, {{u"ticketId"_s, id}, {u"itemId"_s, chipsLine}});
    EXPECT_EQ(firstItem(state).value(u"note").text(), u"Promo aplicada (F11): 3x25");
    // 3 x 1000 - 2500 = 500 off, which leaves the 2500 of the bundle.
    EXPECT_EQ(firstItem(state).value(u"discountCents").text(), u"500");
    EXPECT_EQ(firstItem(state).value(u"subtotalCents").text(), u"2500");

    // Takes the chips away so that the soda becomes the first line, which is the one firstItem
    // reads.
    ticket(r1, u"removeTicketItem"_s, {{u"ticketId"_s, id}, {u"itemId"_s, chipsLine}});
    ticket(r1, u"setTicketClient"_s, {{u"ticketId"_s, id}, {u"clientId"_s, u"c-1"_s}});
    state = ticket(r1, u"addTicketProduct"_s, {{u"ticketId"_s, id}, {u"productId"_s, soda}});
    const QString sodaLine = firstItem(state).value(u"id").text();
    state = ticket(r1, u"applyPromotion"_s, {{u"ticketId"_s, id}, {u"itemId"_s, sodaLine}});
    EXPECT_EQ(firstItem(state).value(u"unitPriceCents").text(), u"1200");
    EXPECT_EQ(firstItem(state).value(u"note").text(), u"Precio especial de cliente");
    // The same action on the same line undoes the client price, so a second call returns to 1500
    // and clears the note.
    state = ticket(r1, u"applyPromotion"_s, {{u"ticketId"_s, id}, {u"itemId"_s, sodaLine}});
    EXPECT_EQ(firstItem(state).value(u"unitPriceCents").text(), u"1500");
    EXPECT_TRUE(firstItem(state).value(u"note").isNull());
}

TEST_F(RemoteTickets, SearchFindsTheBarcodeAloneActiveProductsAndAtMostFifteen)
{
    for (int i = 0; i < 20; ++i)
        addProduct(u"Jugo %1"_s.arg(i, 2, 10, QLatin1Char('0')));
    addProduct(u"Jugo inactivo"_s, {.active = false});
    addProduct(u"Recarga jugo"_s, {.stock = std::nullopt, .itemType = u"service"_s});
    // Gives the soda a code that is spelled like the name of another product, Jugo 01, so a search
    // for that text could find either.
    sql(u"INSERT INTO product_codes (id, product_id, code, code_type, active, created_at) VALUES"
        u" ('code-1', ?, 'Jugo 01', 'upc_primary', 1, '2026-01-01T00:00:00.000')"_s,
        {soda});

    // The query differs from the code in case and has spaces around it. The code wins alone: the
    // product named Jugo 01 is not added to the answer.
    KorvelJsonArray found = ticket(r1, u"searchProducts"_s, {{u"query"_s, u" jugo 01 "_s}}).value(u"products").toArray();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().toObject().value(u"id").text(), soda);

    found = ticket(r1, u"searchProducts"_s, {{u"query"_s, u"jugo"_s}}).value(u"products").toArray();
    // Twenty numbered products and the service all contain the word, so at least 21 active matches
    // are cut to 15.
    EXPECT_EQ(found.size(), 15u);
    for (const KorvelJsonValue& product : found)
        EXPECT_NE(product.toObject().value(u"name").text(), u"Jugo inactivo");
    found = ticket(r1, u"searchProducts"_s, {{u"query"_s, u"recarga"_s}}).value(u"products").toArray();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().toObject().value(u"stock").text(), u"-1");
    EXPECT_TRUE(ticket(r1, u"searchProducts"_s, {{u"query"_s, u"  "_s}}).value(u"products").toArray().empty());
}

/** A product search a register sends, and how many products it must answer. */
struct SearchCase
{
    const char* name;
    QString query;
    // Checked besides the comparison with the host, since two answers that are both wrongly empty
    // would also be equal.
    std::size_t answered;
};

/**
 * A catalogue where the search has codes and names to rank, an inactive product ranked first, an archived
 * one, accents and more matches than a register is shown.
 */
class RemoteProductSearch : public RemoteTickets, public ::testing::WithParamInterface<SearchCase>
{
public:
    RemoteProductSearch()
    {
        // Stored in another order than the ranked one, which the answer must keep.
        addProduct(u"Jugo"_s, {.active = false});
        // Stored from Jugo 19 down to Jugo 00 with stocks from 1 up to 20, all different, so a
        // stock attached to the wrong product changes the compared text.
        for (int i = 19; i >= 0; --i)
            addProduct(u"Jugo %1"_s.arg(i, 2, 10, QLatin1Char('0')), {.stock = 20 - i});
        // Contains refr in the middle of its name, where the two Refresco products begin with it.
        // Its stock of 0 does not keep it out of the answer.
        addProduct(u"Agua refrescante"_s, {.stock = 0});
        addProduct(u"Refresco light"_s);
        addProduct(u"Café molido"_s, {.stock = 2.5, .unit = u"kg"_s});
        addProduct(u"Galleta María"_s);
        addProduct(u"Galleta vieja"_s, {.archived = true});
        addCode(soda, u"7501000000017"_s);
        // This needs addProduct to have given the product the id p-Jugo 03. The two codes share
        // the prefix 750100 and differ further on, so that prefix finds both.
        addCode(u"p-Jugo 03"_s, u"7501000000024"_s);
    }

    void addCode(const QString& productId, const QString& code)
    {
        sql(u"INSERT INTO product_codes (id, product_id, code, code_type, active, created_at)"
            u" VALUES (?, ?, ?, 'upc_primary', 1, '2026-01-01T00:00:00.000')"_s,
            {QString(u"code-"_s + code), productId, code});
    }

    /**
     * What the host's own search offers for @p query, as a register is answered: the product a code names,
     * else the ranked search, its active products only, at most 15, each with its sellable stock.
     */
    KorvelJsonArray hostSearch(const QString& query)
    {
        return onDb([query](Repositories& r) {
            KorvelJsonArray offered;
            if (query.trimmed().isEmpty())
                return offered;
            std::vector<Product> candidates;
            // A code that names a product replaces the ranked search instead of leading it, so at
            // most one candidate is left to filter.
            if (std::optional<Product> byCode = r.products().findByCode(query))
                candidates.push_back(*byCode);
            else
                candidates = r.products().search(query);
            for (const Product& product : candidates) {
                // The limit counts what was offered and not what was looked at, so an inactive
                // product does not use up one of the 15 places. For jugo, the inactive one is
                // passed over and 15 of the others follow.
                if (product.active && offered.size() < 15)
                    offered.push_back(
                        KorvelJsonObject {{u"id"_s, product.id},
                                          {u"stock"_s, registerRealJson(r.inventory().getSellableQuantity(product))}});
            }
            return offered;
        });
    }

    /** The register's answer to @p query, each product by its id and stock, in the order answered. */
    KorvelJsonArray registerSearch(const QString& query)
    {
        const KorvelJsonObject answer = ticket(r1, u"searchProducts"_s, {{u"query"_s, query}});
        KorvelJsonArray answered;
        for (const KorvelJsonValue& found : answer.value(u"products").toArray())
            answered.push_back(KorvelJsonObject {{u"id"_s, found.toObject().value(u"id")},
                                                 {u"stock"_s, found.toObject().value(u"stock")}});
        return answered;
    }
};

// The register finds on the writer and reads the products, their ranking and their stock elsewhere: its
// answer is still the host's own search, in the same order, filtered as before.
TEST_P(RemoteProductSearch, AnswersTheHostsSearchInItsOrder)
{
    const SearchCase& c = GetParam();
    const KorvelJsonArray answered = registerSearch(c.query);
    EXPECT_EQ(toCompactJson(answered), toCompactJson(hostSearch(c.query)));
    EXPECT_EQ(answered.size(), c.answered);
}

// REFR finds three: the soda of the base fixture and Refresco light by their beginning, Agua
// refrescante by its middle. MOLÍDO carries an accent that the stored word lacks, so accents are
// dropped from the query as well as from the names. For jugo there are 20 active matches and the
// answer stops at 15; galleta has two, of which the archived one is left out.
INSTANTIATE_TEST_SUITE_P(Queries, RemoteProductSearch,
                         ::testing::Values(SearchCase {"exactCode", u"7501000000017"_s, 1},
                                           SearchCase {"codePrefix", u"750100"_s, 2},
                                           SearchCase {"namePrefixBeforeContains", u"REFR"_s, 3},
                                           SearchCase {"accentsIgnored", u"cafe"_s, 1},
                                           SearchCase {"accentOfTheQueryIgnored", u"MOLÍDO"_s, 1},
                                           SearchCase {"inactiveRankedFirstIsSkipped", u"jugo"_s, 15},
                                           SearchCase {"archivedNeverOffered", u"galleta"_s, 1},
                                           SearchCase {"noMatch", u"zzz"_s, 0}, SearchCase {"blank", u"   "_s, 0}),
                         CaseName());

} // namespace
