/*
 * Exercises ticket numbering, line merging, quantity rules, stock checks, archiving and automatic
 * pricing through the ticket repository, on the database and clock that the sale fixture provides.
 * A typical test opens a ticket, changes its lines through the repository and reads them back,
 * because a Ticket or TicketItem the test already holds is a plain value that later writes don't
 * refresh. Refusals are caught and compared with their exact Spanish text, so changing a message
 * breaks a test as surely as changing a rule. Two table-driven suites reuse the same fixture for
 * rules that depend on unit, quantity and the method used.
 */
#include "core/sales/ticket_item_subtotal.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/business_profile_repository.h"
#include "repositories/insufficient_inventory_exception.h"
#include "sale_test_fixture.h"
#include "support/case_name.h"

namespace korvel::test {
namespace {

// The table-driven suites further down derive from this class, so a helper added here reaches them
// too.
class TicketRepositoryTest : public SaleTest
{
protected:
    Ticket newTicket() { return tickets().create(deviceId, userId); }

    /** Counts the UPDATE statements that reach ticket_items from now on. */
    void countLineUpdates()
    {
        // SQLite runs the trigger once per updated row, even when the new values equal the old
        // ones, so a redundant write is counted as well. TEMP objects belong to one connection:
        // only updates made through that same connection are seen, and a second call on it fails
        // because the table already exists.
        db.executeScript(QStringLiteral("CREATE TEMP TABLE line_updates (n INTEGER);"
                                        "CREATE TEMP TRIGGER count_line_updates AFTER UPDATE ON ticket_items"
                                        " BEGIN INSERT INTO line_updates VALUES (1); END;"));
    }
    // The total is cumulative since countLineUpdates(), which has to run first because it creates
    // the table.
    qint64 lineUpdates() { return count(QStringLiteral("temp.line_updates")); }
};

TEST_F(TicketRepositoryTest, NumbersTicketsPerDeviceAfterTheHighestStoredOne)
{
    EXPECT_EQ(tickets().ensureActive(deviceId, userId).ticketNumber, 1);
    EXPECT_EQ(tickets().ensureActive(deviceId, userId).ticketNumber, 1) << "the oldest open ticket is reused";
    EXPECT_EQ(newTicket().ticketNumber, 2);
    const Ticket third = newTicket();
    EXPECT_EQ(third.ticketNumber, 3);
    // Another device has its own sequence, so it starts at 1 although this one has already reached
    // 3.
    EXPECT_EQ(tickets().create(QStringLiteral("KV-OTRA"), userId).ticketNumber, 1);

    // Removing the row frees its number: the highest one left is 2, so the next ticket is 3 again.
    // Archiving keeps the row, which is why the ticket after the archived 3 gets 4.
    db.execute(QStringLiteral("DELETE FROM tickets WHERE id = ?"), {third.id}); // sold
    const Ticket again = newTicket();
    EXPECT_EQ(again.ticketNumber, 3);
    tickets().archive(again, deviceId, std::nullopt, userId);
    EXPECT_EQ(newTicket().ticketNumber, 4);
    // Tickets 1, 2 and 4 are open here; the archived 3 and the other device's ticket are left out.
    EXPECT_EQ(tickets().watchOpen(deviceId).size(), 3u);
}

TEST_F(TicketRepositoryTest, AddProductMergesIntoTheProductsLineWhateverItsPrice)
{
    // The unit is a weight so that the half added below is not refused as a fraction of a piece.
    const Product soap = addProduct(QStringLiteral("Jabon"), {.unit = QStringLiteral("kg")});
    const Ticket t = newTicket();
    const TicketItem first = tickets().addProduct(t.id, soap, 1);
    EXPECT_EQ(first.quantityStep, 1.0);
    EXPECT_EQ(first.unitPriceCents, 1000);
    tickets().setLine(first, 800, 0, QStringLiteral("Precio especial de cliente"));
    // The line found is the one at 800, not at the product's 1000. Only the quantity grows, 1 +
    // 0.5 = 1.5; price and step stay as they were.
    const TicketItem merged = tickets().addProduct(t.id, soap, 0.5);
    EXPECT_EQ(merged.id, first.id);
    EXPECT_DOUBLE_EQ(merged.quantity, 1.5);
    EXPECT_EQ(merged.unitPriceCents, 800);
    EXPECT_EQ(merged.quantityStep, 1.0);

    // The same half starts a line of its own here, and a measured quantity other than one gets
    // step 0. The step of 1 above was therefore kept from the first add, not worked out again.
    const Ticket other = newTicket();
    EXPECT_EQ(tickets().addProduct(other.id, soap, 0.5).quantityStep, 0.0);
}

// A new line's step, when none is given, follows its product, not the quantity it began with: a product sold by
// the piece steps by one piece; a quantity of a product sold by weight or measure other than one is set by hand.
struct DefaultStepCase
{
    // GoogleTest needs the generated test names to be unique within the suite and made of letters,
    // digits or underscores.
    const char* name;
    QString unit;
    double quantity;
    double step;
};

class TicketDefaultStep : public TicketRepositoryTest, public ::testing::WithParamInterface<DefaultStepCase>
{
};

TEST_P(TicketDefaultStep, ALinesStepFollowsItsProduct)
{
    // A stock of 100 keeps the inventory check out of the way of the larger quantities, such as
    // 12.
    const Product product = addProduct(QStringLiteral("Producto"), {.stock = 100, .unit = GetParam().unit});
    const TicketItem line = tickets().addProduct(newTicket().id, product, GetParam().quantity);
    EXPECT_EQ(line.quantityStep, GetParam().step);
}

// "Caja" with 12 stepping by 1 shows that a unit which is neither weight nor measure counts as a
// piece. " Metros " has capitals and surrounding spaces and must still be recognised as a measure;
// taken for a piece, its 0.5 would be refused before any step could be compared.
INSTANTIATE_TEST_SUITE_P(Units, TicketDefaultStep,
                         ::testing::Values(DefaultStepCase {"OnePiece", QStringLiteral("pieza"), 1, 1},
                                           DefaultStepCase {"ThreePieces", QStringLiteral("pieza"), 3, 1},
                                           DefaultStepCase {"TwelveOfAnotherPieceUnit", QStringLiteral("Caja"), 12, 1},
                                           DefaultStepCase {"OneKilo", QStringLiteral("kg"), 1, 1},
                                           DefaultStepCase {"ThreeKilos", QStringLiteral("kg"), 3, 0},
                                           DefaultStepCase {"AFractionOfAMetre", QStringLiteral(" Metros "), 0.5, 0}),
                         CaseName());

// A remote register once sold 0.0005 of a $1.00 piece for $0.00, leaving 9.9995 in stock.
TEST_F(TicketRepositoryTest, APieceMovesWholeAndNoPricedLineIsFree)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.priceCents = 100});
    const Product salt = addProduct(QStringLiteral("Sal"), {.priceCents = 1200, .unit = QStringLiteral("kg")});
    const Product gift = addProduct(QStringLiteral("Regalo"), {.priceCents = 0, .unit = QStringLiteral("kg")});
    const Ticket t = newTicket();
    const QString fraction = SaleQuantityRule::fractionOfPieceMessage();
    const QString free = SaleQuantityRule::freeLineMessage();
    // 0.0005 of a 100 cent piece breaks both rules, being a fraction and worth 0.05 cents. The
    // fraction message is the one expected, so that check has to come first.
    EXPECT_EQ(errorOf([&] { tickets().addProduct(t.id, soap, 0.0005); }), fraction);
    EXPECT_EQ(errorOf([&] { tickets().addProduct(t.id, soap, 1.5); }), fraction);
    // 0.0004 × 1200 is 0.48 cents, which rounds to nothing although the product has a price.
    // Below, 0.02 × 1200 gives 24 cents and passes, while the gift passes at any amount because
    // its price is already 0.
    EXPECT_EQ(errorOf([&] { tickets().addProduct(t.id, salt, 0.0004); }), free);
    EXPECT_TRUE(tickets().watchItems(t.id).empty());

    const TicketItem pieces = tickets().addProduct(t.id, soap, 2);
    EXPECT_EQ(errorOf([&] { tickets().setQuantity(pieces, 2.5); }), fraction);
    EXPECT_EQ(errorOf([&] { tickets().addProduct(t.id, salt, 0.02); }), QString()) << "24 cents";
    EXPECT_EQ(errorOf([&] { tickets().addProduct(t.id, gift, 0.0004); }), QString()) << "nothing priced";
    // Putting pieces on a ticket does not move stock; the shelf count is the same as before the
    // adds.
    EXPECT_DOUBLE_EQ(stockOf(soap.id), 10);
    // The soap was added first and is expected at the front. Its 2 shows that the refused 2.5
    // changed nothing.
    EXPECT_DOUBLE_EQ(tickets().watchItems(t.id).front().quantity, 2);
}

/** One road a quantity takes onto a ticket line, and what the line then holds. */
struct LineQuantityCase
{
    std::string name;
    QString unit;
    /** Adds (or sets) @p quantity of @p product on the ticket through one road. */
    std::function<void(TicketRepository&, const Ticket&, const Product&, double)> road;
    double sent;
    /** The line's quantity afterwards, or nothing when the road refuses the fraction. */
    std::optional<double> stored;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const LineQuantityCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineQuantities : public TicketRepositoryTest, public testing::WithParamInterface<LineQuantityCase>
{
};

// A preset of half a bar once put 0.5 of a soap sold by the piece on the ticket, and near-whole quantities
// (2.0000005) were stored as sent, so the shelf was left at 97.9999995 after the sale.
TEST_P(LineQuantities, APieceIsWholeOnEveryRoadAndStoredExactly)
{
    const LineQuantityCase& c = GetParam();
    const Product soap = addProduct(QStringLiteral("Jabon de barra"), {.stock = 100, .unit = c.unit});
    const Ticket t = newTicket();
    const QString error = errorOf([&] { c.road(tickets(), t, soap, c.sent); });
    const std::vector<TicketItem> lines = tickets().watchItems(t.id);
    // A refused preset leaves no line, so the loop has nothing to check. A refused setQuantity
    // leaves the line of 1 that its road added first, which is where the expected 1.0 comes from.
    if (!c.stored) {
        EXPECT_EQ(error, SaleQuantityRule::fractionOfPieceMessage());
        for (const TicketItem& line : lines)
            EXPECT_EQ(line.quantity, 1.0) << "the line the road started from is left alone";
        return;
    }
    EXPECT_EQ(error, QString());
    ASSERT_EQ(lines.size(), 1u);
    // Exact equality, without the small tolerance of EXPECT_DOUBLE_EQ: a near-whole piece must be
    // stored as the whole number itself, and a near-whole kilo exactly as sent.
    EXPECT_EQ(lines.front().quantity, *c.stored);
}

const auto presetRoad = [](TicketRepository& tickets, const Ticket& t, const Product& p, double quantity) {
    tickets.addSaleModeLine(t.id, p, 500, quantity, {.note = QStringLiteral("Media barra")});
};
const auto addRoad = [](TicketRepository& tickets, const Ticket& t, const Product& p, double quantity) {
    tickets.addProduct(t.id, p, quantity);
};
// There has to be a line before its quantity can be set. It starts at 1, and the refusal branch of
// the test relies on that number.
const auto setRoad = [](TicketRepository& tickets, const Ticket& t, const Product& p, double quantity) {
    tickets.setQuantity(tickets.addProduct(t.id, p, 1), quantity);
};

// The near-whole cases lie 0.0000004 or 0.0000005 from a whole number, on either side, and snap to
// it, whereas 0.25 and 0.5 are refused. Only pieces are rounded: the same 2.0000005 in kilos is
// kept. A change to the rounding tolerance has to keep both groups apart.
INSTANTIATE_TEST_SUITE_P(
    Roads, LineQuantities,
    testing::Values(LineQuantityCase {"halfABarPreset", QStringLiteral("pieza"), presetRoad, 0.5, std::nullopt},
                    LineQuantityCase {"halfAKiloPreset", QStringLiteral("kg"), presetRoad, 0.5, 0.5},
                    // A kilo product whose presentations were set by weight, switched to the piece.
                    LineQuantityCase {"quarterKiloPresetOfAPiece", QStringLiteral("pieza"), presetRoad, 0.25,
                                      std::nullopt},
                    LineQuantityCase {"nearWholePreset", QStringLiteral("pieza"), presetRoad, 2.0000005, 2.0},
                    LineQuantityCase {"nearWholeAdded", QStringLiteral("pieza"), addRoad, 2.0000005, 2.0},
                    LineQuantityCase {"nearWholeBelowAdded", QStringLiteral("pieza"), addRoad, 2.9999995, 3.0},
                    LineQuantityCase {"nearWholeSet", QStringLiteral("pieza"), setRoad, 3.0000004, 3.0},
                    LineQuantityCase {"halfASet", QStringLiteral("pieza"), setRoad, 2.5, std::nullopt},
                    LineQuantityCase {"nearWholeKiloKeptAsSent", QStringLiteral("kg"), addRoad, 2.0000005, 2.0000005}),
    CaseName());

TEST_F(TicketRepositoryTest, SaleModeLinesMergeOnlyAtTheSamePrice)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Ticket t = newTicket();
    // Six for 5000 cents is 833.33 each, which is why the lines below carry 833 as their unit
    // price.
    addSaleMode(soap.id, QStringLiteral("preset"), 6, 5000);
    // The note of a presentation ends up inside the product name and the note itself stays empty.
    // With no step given, the line steps by the six it began with.
    const TicketItem six = tickets().addSaleModeLine(t.id, soap, 833, 6, {.note = QStringLiteral("Paquete")});
    EXPECT_EQ(six.productNameSnapshot, QStringLiteral("Jabon (Paquete)"));
    EXPECT_EQ(six.quantityStep, 6.0);
    EXPECT_EQ(six.note, std::nullopt);
    tickets().addSaleModeLine(t.id, soap, 900, 1);
    EXPECT_EQ(tickets().watchItems(t.id).size(), 2u);

    // The price matches the first line and not the one at 900, so 6 + 2 = 8 goes there. The step
    // of 2 passed in is ignored, because a merge keeps the step of the existing line.
    const TicketItem merged = tickets().addSaleModeLine(t.id, soap, 833, 2, {.quantityStep = 2});
    EXPECT_EQ(merged.id, six.id);
    EXPECT_DOUBLE_EQ(merged.quantity, 8);
    EXPECT_EQ(merged.quantityStep, 6.0);
    EXPECT_EQ(merged.productNameSnapshot, QStringLiteral("Jabon (Paquete)"));
    EXPECT_EQ(merged.unitPriceCents, 833) << "a presentation's price is kept";

    // Two lines now hold this product, at 833 and 900, and addProduct has no price to choose
    // between them, so it refuses rather than pick one.
    EXPECT_EQ(errorOf([&] { tickets().addProduct(t.id, soap, 1); }),
              QStringLiteral("El producto está en varias líneas del ticket; cambia la cantidad en la línea que "
                             "corresponda."));
    EXPECT_EQ(errorOf([&] { tickets().addSaleModeLine(t.id, soap, -1, 1); }),
              QStringLiteral("La cantidad o el precio son inválidos."));
    // The product is still on two lines, yet the quantity message is expected: a zero quantity is
    // rejected before the lines are looked up.
    EXPECT_EQ(errorOf([&] { tickets().addProduct(t.id, soap, 0); }),
              QStringLiteral("La cantidad debe ser mayor que cero."));
}

TEST_F(TicketRepositoryTest, SetQuantityNotAboveZeroFallsBackToTheStep)
{
    // Sold by weight, so that 0.25 and 2.5 are valid quantities.
    const Product soap = addProduct(QStringLiteral("Jabon"), {.unit = QStringLiteral("kg")});
    const Ticket t = newTicket();
    const struct
    {
        double step;
        double requested;
        // A request of 0 or -3 with step 0.25 stores 0.25, and a request of 0 with no step stores
        // 1. A request above zero is stored as it is, even when it is no multiple of the step: 2.5
        // with step 1.
        double stored;
    } cases[] = {{0.25, 0, 0.25}, {0.25, -3, 0.25}, {0, 0, 1}, {1, 2.5, 2.5}};
    for (const auto& c : cases) {
        const TicketItem line = tickets().addSaleModeLine(t.id, soap, 1000, 1, {.quantityStep = c.step});
        tickets().setQuantity(line, c.requested);
        EXPECT_DOUBLE_EQ(onlyLine(t.id).quantity, c.stored) << "step " << c.step << " requested " << c.requested;
        // Each round must leave the ticket empty, or the next add could merge into this line and
        // spoil the single-line reads.
        tickets().removeItem(onlyLine(t.id));
    }
}

TEST_F(TicketRepositoryTest, StockIsCheckedOverTheWholeTicket)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = 3});
    const Ticket t = newTicket();
    tickets().addProduct(t.id, soap, 2);
    // Each add fits the stock of 3 by itself; it is the sum with the line already there, 2 + 2 =
    // 4, that is refused.
    EXPECT_THROW(tickets().addProduct(t.id, soap, 2), InsufficientInventoryException);
    EXPECT_DOUBLE_EQ(onlyLine(t.id).quantity, 2) << "a refused add leaves the ticket unchanged";

    // Counting the old quantity as well would give 2 + 3 = 5 and refuse a change that fits.
    tickets().setQuantity(onlyLine(t.id), 3); // the new quantity replaces the old one
    EXPECT_EQ(errorOf([&] { tickets().setQuantity(onlyLine(t.id), 4); }),
              QStringLiteral("Sólo hay 3 pieza de Jabon disponibles."));
    // The flag lifts the check for this call: the ticket now holds 3 + 5 = 8 pieces against a
    // stock of 3.
    tickets().addSaleModeLine(t.id, soap, 500, 5, {.allowNegativeInventory = true});

    // A service has no stock to run out of, so 50 pass without any stored quantity.
    const Product service = addProduct(QStringLiteral("Corte"), {.stock = std::nullopt, .itemType = u"service"_qs});
    tickets().addProduct(t.id, service, 50);
}

TEST_F(TicketRepositoryTest, WithoutTheInventoryModuleTheTicketChecksNoStockAndTheSaleGoesThrough)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = std::nullopt}); // never stocked
    const Ticket t = newTicket();
    EXPECT_THROW(tickets().addProduct(t.id, soap, 1), InsufficientInventoryException)
        << "checked while stock is tracked";

    // An empty module set turns stock tracking off, and the add refused just above now goes
    // through.
    profile().updateBusinessSettings(ModuleSet {}, u"Tienda"_qs, BusinessGiro {});
    tickets().addProduct(t.id, soap, 1);
    tickets().setQuantity(onlyLine(t.id), 3);
    // At 800 this becomes a second line beside the one at 1000, so the total below is 3 × 1000 + 2
    // × 800 = 4600.
    tickets().addSaleModeLine(t.id, soap, 800, 2);
    CheckoutTicketRequest sale;
    sale.ticketId = t.id;
    sale.paymentType = QStringLiteral("card");
    sale.registerId = QStringLiteral("r-1");
    sale.deviceId = deviceId;
    sale.userId = userId;
    EXPECT_EQ(sales().checkoutTicket(sale).totalCents, 4600);
    // Five pieces were sold without tracking; the sale must not leave -5 behind.
    EXPECT_DOUBLE_EQ(stockOf(soap.id), 0);
}

TEST_F(TicketRepositoryTest, SharedFamilyProductsAreCheckedTogetherAgainstTheFamilyStock)
{
    const ProductSetup shared {.stock = std::nullopt, .familyId = QStringLiteral("f-1"), .inventoryMode = u"shared"_qs};
    const Product red = addProduct(QStringLiteral("Rojo"), shared);
    const Product blue = addProduct(QStringLiteral("Azul"), shared);
    setFamilyStock(QStringLiteral("f-1"), 3);
    const Ticket t = newTicket();
    tickets().addProduct(t.id, red, 2);
    // Neither colour exceeds the family's 3 alone, but 2 red and 2 blue make 4. The single blue
    // afterwards brings the sum to exactly 3, which is allowed.
    EXPECT_THROW(tickets().addProduct(t.id, blue, 2), InsufficientInventoryException);
    tickets().addProduct(t.id, blue, 1);
}

TEST_F(TicketRepositoryTest, ChangesOfLinesOrClientClearTheFrozenTotalButRenameKeepsIt)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    // One entry for each kind of change that must drop the frozen total. The entries run on a
    // ticket holding a single line, which those using onlyLine depend on; a new mutating method
    // belongs in this list.
    const std::vector<std::pair<const char*, std::function<void(const Ticket&)>>> touches = {
        {"addProduct", [&](const Ticket& t) { tickets().addProduct(t.id, soap, 1); }},
        {"addSaleModeLine", [&](const Ticket& t) { tickets().addSaleModeLine(t.id, soap, 700, 1); }},
        {"setQuantity", [&](const Ticket& t) { tickets().setQuantity(onlyLine(t.id), 2); }},
        {"setLine", [&](const Ticket& t) { tickets().setLine(onlyLine(t.id), 900, 0, std::nullopt); }},
        {"removeItem", [&](const Ticket& t) { tickets().removeItem(onlyLine(t.id)); }},
        {"setClient", [&](const Ticket& t) { tickets().setClient(t.id, QStringLiteral("c-1")); }},
    };
    for (const auto& [name, touch] : touches) {
        const Ticket t = newTicket();
        tickets().addSaleModeLine(t.id, soap, 1000, 1);
        // The quote is linked after the line is added, since adding a line would clear the frozen
        // total again. The name of the case keeps the quote ids distinct.
        tickets().linkQuote(t.id, 1000, QStringLiteral("q-") + QString::fromLatin1(name));
        advance(5);
        tickets().rename(ticket(t.id), QStringLiteral("  Mesa 4 "));
        EXPECT_EQ(ticket(t.id).name, QStringLiteral("Mesa 4"));
        EXPECT_EQ(ticket(t.id).frozenTotalCents, 1000) << name;
        // The clock moves between the rename and the change, so updatedAt can equal the current
        // time only if the change itself wrote it.
        advance(5);
        touch(ticket(t.id));
        EXPECT_EQ(ticket(t.id).frozenTotalCents, std::nullopt) << name;
        EXPECT_EQ(ticket(t.id).updatedAt, now) << name;
    }
    const Ticket t = newTicket();
    // A name is trimmed before it is stored, and one made only of spaces becomes no name at all.
    tickets().rename(t, QStringLiteral("   "));
    EXPECT_EQ(ticket(t.id).name, std::nullopt);
}

TEST_F(TicketRepositoryTest, ArchiveParksTheTicketFreesItsQuoteAndAudits)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Ticket t = newTicket();
    tickets().addProduct(t.id, soap, 1);
    tickets().linkQuote(t.id, 1000, QStringLiteral("q-1"));
    // No reason is given. The ticket keeps it empty, while the audit row falls back to "Ticket
    // archivado".
    tickets().archive(ticket(t.id), deviceId, std::nullopt, userId);

    const Ticket archived = ticket(t.id);
    EXPECT_EQ(archived.status, QStringLiteral("archived"));
    EXPECT_EQ(archived.sourceQuoteId, std::nullopt);
    EXPECT_EQ(archived.frozenTotalCents, std::nullopt);
    EXPECT_EQ(archived.archivedReason, std::nullopt);
    EXPECT_EQ(archived.archivedBy, userId);
    // Archiving parks the ticket with its lines; they are not deleted.
    EXPECT_EQ(tickets().watchItems(t.id).size(), 1u);
    const std::vector<AuditLog> rows = audit().forEntity(QStringLiteral("ticket"), t.id);
    // ASSERT rather than EXPECT, because indexing rows[0] on an empty vector would be undefined
    // behaviour.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fieldName, QStringLiteral("status"));
    EXPECT_EQ(rows[0].oldValue, QStringLiteral("open"));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("archived"));
    EXPECT_EQ(rows[0].reason, QStringLiteral("Ticket archivado"));
    EXPECT_EQ(rows[0].deviceId, deviceId);
}

TEST_F(TicketRepositoryTest, DeleteEmptyRefusesATicketWithLines)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Ticket t = newTicket();
    tickets().addProduct(t.id, soap, 1);
    // This ticket value was read before the product was added and is still refused, so emptiness
    // is judged by the stored lines at the time of the call.
    EXPECT_EQ(errorOf([&] { tickets().deleteEmpty(t); }),
              QStringLiteral("El ticket tiene productos; debe archivarse, no borrarse"));
    EXPECT_TRUE(tickets().watchOne(t.id));
    EXPECT_EQ(tickets().watchItems(t.id).size(), 1u);

    tickets().removeItem(onlyLine(t.id));
    tickets().deleteEmpty(t);
    EXPECT_FALSE(tickets().watchOne(t.id));
}

TEST_F(TicketRepositoryTest, SetLineChecksPriceThenDiscountAndHandlesTheNote)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Ticket t = newTicket();
    const TicketItem line = tickets().addProduct(t.id, soap, 1);
    // Price and discount are both negative here and the price message wins. The next call has a
    // valid price, so the discount check is reached.
    EXPECT_EQ(errorOf([&] { tickets().setLine(line, -1, -1, std::nullopt); }),
              QStringLiteral("El precio no puede ser negativo."));
    EXPECT_EQ(errorOf([&] { tickets().setLine(line, 1, -1, std::nullopt); }),
              QStringLiteral("El descuento no puede ser negativo."));
    tickets().setLine(line, 900, 50, QStringLiteral("Ajuste"));
    // A missing note means "leave it alone", so "Ajuste" survives the price change. Clearing takes
    // the final flag, which wins even over a note passed in the same call.
    tickets().setLine(onlyLine(t.id), 800, 0, std::nullopt);
    EXPECT_EQ(onlyLine(t.id).note, QStringLiteral("Ajuste"));
    tickets().setLine(onlyLine(t.id), 800, 0, QStringLiteral("otra"), true);
    EXPECT_EQ(onlyLine(t.id).note, std::nullopt);
}

TEST_F(TicketRepositoryTest, SetQuantityOnALineWhoseProductIsGoneFails)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Ticket t = newTicket();
    const TicketItem line = tickets().addProduct(t.id, soap, 1);
    // The product row is deleted directly, behind the repository. The line value is still at hand,
    // but setQuantity needs the product and refuses without it.
    db.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), {soap.id});
    EXPECT_EQ(errorOf([&] { tickets().setQuantity(line, 2); }),
              QStringLiteral("El producto de esta línea ya no existe."));
}

// Automatic pricing

TEST_F(TicketRepositoryTest, PromotionWinsATieWithTheWholesalePrice)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = 100});
    // The wholesale mode holds a price per piece, the promotion a price for the whole group. For
    // ten pieces at 1000, wholesale saves 10 × 100 = 1000 and the promotion 10000 - 9000 = 1000:
    // an exact tie.
    addSaleMode(soap.id, QStringLiteral("wholesale_threshold"), 10, 900);
    addSaleMode(soap.id, QStringLiteral("promotion"), 10, 9000, true, QStringLiteral(" Diez por 90 "));
    const Ticket t = newTicket();
    const TicketItem line = tickets().addProduct(t.id, soap, 10);
    // A promotion leaves the unit price alone and puts the saving in the discount, whereas
    // wholesale lowers the unit price and leaves the discount at 0.
    EXPECT_EQ(line.unitPriceCents, 1000);
    EXPECT_EQ(line.discountCents, 1000);
    EXPECT_EQ(line.note, QStringLiteral("Promo aplicada: Diez por 90"));

    tickets().setQuantity(line, 12); // wholesale saves 1200, the promotion 1000
    EXPECT_EQ(onlyLine(t.id).unitPriceCents, 900);
    EXPECT_EQ(onlyLine(t.id).discountCents, 0);
    EXPECT_EQ(onlyLine(t.id).note, QStringLiteral("Ahorro por mayoreo"));

    // Three pieces reach neither threshold, so the line must return to the sale price and lose the
    // note of the saving it no longer has.
    tickets().setQuantity(onlyLine(t.id), 3);
    EXPECT_EQ(onlyLine(t.id).unitPriceCents, 1000);
    EXPECT_EQ(onlyLine(t.id).note, std::nullopt);
}

TEST_F(TicketRepositoryTest, AHandSetPriceSurvivesButAManualPromotionIsRepriced)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = 100});
    addSaleMode(soap.id, QStringLiteral("wholesale_threshold"), 10, 900);
    addSaleMode(soap.id, QStringLiteral("promotion"), 2, 1500, false, QStringLiteral("2x15"));
    const Ticket t = newTicket();
    tickets().addProduct(t.id, soap, 2);

    tickets().setLine(onlyLine(t.id), 700, 0, QStringLiteral("Precio especial de cliente"));
    // Twelve pieces pass the wholesale threshold of 10, but the line stays at the hand-set 700
    // instead of moving to 900.
    tickets().setQuantity(onlyLine(t.id), 12);
    EXPECT_EQ(onlyLine(t.id).unitPriceCents, 700);
    EXPECT_EQ(onlyLine(t.id).note, QStringLiteral("Precio especial de cliente"));

    // This line is at the sale price with the discount and note of a promotion applied by hand,
    // and that does not protect it. At four pieces, 2x15 would be worth a discount of 1000, but it
    // isn't automatic, and wholesale needs ten, so the plain price comes back.
    tickets().setLine(onlyLine(t.id), 1000, 500, QStringLiteral("Promo aplicada (F11): 2x15"));
    tickets().setQuantity(onlyLine(t.id), 4);
    EXPECT_EQ(onlyLine(t.id).unitPriceCents, 1000);
    EXPECT_EQ(onlyLine(t.id).discountCents, 0) << "the promotion is not automatic";
    EXPECT_EQ(onlyLine(t.id).note, std::nullopt);
}

TEST_F(TicketRepositoryTest, APresentationKeepsItsUnitPriceButALineAtTheSalePriceIsRepriced)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = 100}); // $10.00 a piece
    addSaleMode(soap.id, QStringLiteral("preset"), 6, 5000, false, QStringLiteral("6 por $50"));
    addSaleMode(soap.id, QStringLiteral("wholesale_threshold"), 10, 900);
    const Ticket t = newTicket();

    tickets().addSaleModeLine(t.id, soap, 833, 6, {.note = QStringLiteral("6 por $50")});
    tickets().addSaleModeLine(t.id, soap, 833, 6, {.note = QStringLiteral("6 por $50")}); // scanned again
    // Both scans merged into one line of 12 × 833 = 9996. Twelve also passes the wholesale
    // threshold, and repricing at 900 would have raised the line to 10800.
    EXPECT_EQ(ticketItemSubtotal(onlyLine(t.id)), 9996);
    tickets().setQuantity(onlyLine(t.id), 18); // "+" on the line
    EXPECT_EQ(onlyLine(t.id).unitPriceCents, 833);
    EXPECT_EQ(onlyLine(t.id).note, std::nullopt);
    tickets().removeItem(onlyLine(t.id));

    // Sold by weight or amount at the sale price, the line still takes the wholesale price.
    tickets().addSaleModeLine(t.id, soap, 1000, 6);
    // The price of 1000 equals the product's own, so nothing marks this line as a presentation,
    // and going from 6 to 12 crosses the threshold of 10.
    tickets().setQuantity(onlyLine(t.id), 12);
    EXPECT_EQ(onlyLine(t.id).unitPriceCents, 900);
    EXPECT_EQ(onlyLine(t.id).note, QStringLiteral("Ahorro por mayoreo"));
}

TEST_F(TicketRepositoryTest, PricingWritesNothingWhenThePriceStaysTheSame)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = 100});
    addSaleMode(soap.id, QStringLiteral("wholesale_threshold"), 10, 900);
    const Ticket t = newTicket();
    tickets().addProduct(t.id, soap, 1);
    // Counting starts after the first add, so only the writes of the setQuantity calls are
    // measured.
    countLineUpdates();
    tickets().setQuantity(onlyLine(t.id), 2);
    EXPECT_EQ(lineUpdates(), 1) << "only the quantity";
    // The count includes the earlier update: 1 + 2 = 3. Crossing the threshold costs a second
    // write because the price is stored after the quantity.
    tickets().setQuantity(onlyLine(t.id), 10);
    EXPECT_EQ(lineUpdates(), 3) << "the quantity, then the wholesale price";
}

} // namespace
} // namespace korvel::test
