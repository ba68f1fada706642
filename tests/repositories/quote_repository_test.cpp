/*
 * Checks how quotes are numbered, priced, edited, turned into tickets, cancelled and deleted, by
 * calling the quote repository and then reading the tables and the audit log. A quote starts open;
 * converting it makes a ticket but leaves it open, and checkout of that ticket marks it converted
 * and links the sale. Tests of a refusal compare the error text, then check that counts or stored
 * values are as they were before the call. Expected texts with C000001 depend on the quote being
 * the first of its device in that test.
 */
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/quote_repository.h"
#include "sale_test_fixture.h"
#include "support/case_name.h"

#include <map>

namespace korvel::test {
namespace {

// Default settings round a total for cash: in the tests below 1999 cents become 2000 and 1234
// become 1250.
const AutoRoundingConfig roundingOn {};
// Rounding is enabled as a whole but switched off for sales, and quotes follow the sales switch:
// 1999 cents stay 1999.
const AutoRoundingConfig roundingOff {.enabled = true, .salesEnabled = false};

class QuoteRepositoryTest : public SaleTest
{
protected:
    QuoteRepository& quotes() { return repositories.quotes(); }

    // Rounds for cash and stores no notes; a test that needs notes or other rounding calls create
    // itself.
    Quote quoteOf(const std::vector<QuoteLine>& lines, const std::optional<QString>& clientId = std::nullopt)
    {
        return quotes().create(roundingOn, clientId, deviceId, lines, std::nullopt, userId);
    }

    // Reads the row afresh, because a Quote held by a test is a copy that keeps its old status and
    // total after later writes. The row must exist, as the result is dereferenced unchecked.
    Quote stored(const QString& id)
    {
        return *db.selectOne<QuotesTable>(QStringLiteral("SELECT * FROM quotes WHERE id = ?"), {id});
    }

    qint64 auditRows(const QString& quoteId)
    {
        // An SQL count returns a row even when nothing matches, so the dereference holds and a
        // quote without audit rows gives 0.
        return db
            .scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE entity_type = 'quote' AND entity_id = ?"),
                    {quoteId})
            ->toInteger();
    }

    /** Rows of every table a quote write touches, and the folio counter, to show that a refusal wrote nothing. */
    std::vector<qint64> writtenRows()
    {
        // Needs an earlier quote on deviceId: the counter is dereferenced, and its row appears
        // once a folio has been drawn.
        return {count(u"quotes"_qs), count(u"quote_items"_qs), count(u"audit_logs"_qs), *folioCounter(deviceId)};
    }

    // Gives the number the next folio will take, so 2 after C000001, or nothing while the device
    // has no counter row.
    std::optional<qint64> folioCounter(const QString& device)
    {
        const auto value
            = db.scalar(QStringLiteral("SELECT next_value FROM quote_folios WHERE device_id = ?"), {device});
        return value ? std::optional<qint64>(value->toInteger()) : std::nullopt;
    }

    // Inserts the quote by SQL and so leaves the folio counter alone, which create would move. The
    // id joins folio and device, so one folio can be stored for two devices without a clash of
    // ids.
    void storeFolio(const QString& folio, const QString& device)
    {
        db.execute(QStringLiteral("INSERT INTO quotes (id, folio, total_cents, created_by, device_id)"
                                  " VALUES (?, ?, 100, 'u-1', ?)"),
                   {QString(QStringLiteral("old-") + folio + device), folio, device});
    }

    // Sets no amount: what is charged has to come from the ticket, which lets a test compare the
    // sale's total with the quoted one.
    CheckoutTicketRequest cardCheckout(const Ticket& ticket)
    {
        CheckoutTicketRequest request;
        request.ticketId = ticket.id;
        request.paymentType = QStringLiteral("card");
        request.registerId = QStringLiteral("r-1");
        request.deviceId = deviceId;
        request.userId = userId;
        request.autoRounding = roundingOn;
        return request;
    }
};

// Folios

struct FolioCase
{
    const char* name;
    // Stored for the tested device before the quote is created; a text that is no folio may be
    // among them.
    std::vector<QString> storedFolios;
    // Nothing means that the device has no counter row, and the number then has to come from the
    // stored folios.
    std::optional<qint64> counter;
    QString expectedFolio;
};

class QuoteFolioTest : public QuoteRepositoryTest, public testing::WithParamInterface<FolioCase>
{
};

TEST_P(QuoteFolioTest, FolioFollowsTheCounterOrTheDevicesHighestFolio)
{
    const FolioCase& row = GetParam();
    for (const QString& folio : row.storedFolios)
        storeFolio(folio, deviceId);
    // Another device's folio must not count. If the search for the highest folio took in every
    // device, the first case would give C000100 instead of C000001.
    storeFolio(QStringLiteral("C000099"), QStringLiteral("OTHER-DEVICE"));
    if (row.counter)
        db.execute(QStringLiteral("INSERT INTO quote_folios (device_id, next_value) VALUES (?, ?)"),
                   {deviceId, *row.counter});
    const Quote quote = quoteOf({{addProduct(QStringLiteral("Jabon")), 1, 1000}});
    EXPECT_EQ(quote.folio, row.expectedFolio);
    // Cutting off the leading C leaves the number: C000013 gives 13, and the counter must then
    // stand at 14.
    EXPECT_EQ(folioCounter(deviceId), row.expectedFolio.mid(1).toLongLong() + 1);
}

// With C000007, C000012 and a text without a number stored, the next folio is 13, so the text is
// passed over. A counter of 5 gives C000005 even though C000009 is stored. Numbers are padded to
// six digits, but 1000000 needs seven and is not cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteFolioTest,
    testing::Values(FolioCase {"firstQuoteOfADevice", {}, std::nullopt, QStringLiteral("C000001")},
                    FolioCase {"afterTheHighestStoredFolio",
                               {QStringLiteral("C000007"), QStringLiteral("C000012"), QStringLiteral("sin número")},
                               std::nullopt,
                               QStringLiteral("C000013")},
                    FolioCase {
                        "counterWinsOverStoredFolios", {QStringLiteral("C000009")}, 5, QStringLiteral("C000005")},
                    FolioCase {"sevenDigitsAreWrittenWhole", {}, 1000000, QStringLiteral("C1000000")}),
    [](const testing::TestParamInfo<FolioCase>& row) { return std::string(row.param.name); });

// Creating and updating

TEST_F(QuoteRepositoryTest, TotalAddsRoundedLineAmountsAndCashRoundsOnlyWhenAsked)
{
    // At 999 cents a kilo, 1.5 kg come to 1498.5 and the line is rounded to 1499. Two pieces at
    // 250 add 500, so the raw total is 1999, one cent away from the cash-rounded 2000; the two
    // ways of totalling can thus be told apart.
    const Product cheese = addProduct(QStringLiteral("Queso"), {.unit = QStringLiteral("kg")});
    const Product bread = addProduct(QStringLiteral("Pan"));
    const std::vector<QuoteLine> lines {{cheese, 1.5, 999}, {bread, 2, 250}};

    const Quote rounded
        = quotes().create(roundingOn, QStringLiteral("c-1"), deviceId, lines, QStringLiteral("Doña Mary"), userId);
    EXPECT_EQ(rounded.totalCents, 2000);
    EXPECT_EQ(rounded.status, QStringLiteral("open"));
    EXPECT_EQ(rounded.clientId, QStringLiteral("c-1"));
    EXPECT_EQ(rounded.notes, QStringLiteral("Doña Mary"));
    EXPECT_EQ(rounded.createdBy, userId);
    const std::vector<QuoteItem> items = quotes().watchItems(rounded.id);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].productId, cheese.id);
    EXPECT_EQ(items[0].productNameSnapshot, QStringLiteral("Queso"));
    EXPECT_EQ(items[0].subtotalCents, 1499);
    EXPECT_EQ(items[1].subtotalCents, 500);
    // Audit rows come newest first, so front() is the row of the latest write. Other tests use
    // this to read the entry of the call they just made.
    const AuditLog created = audit().forEntity(QStringLiteral("quote"), rounded.id).front();
    EXPECT_EQ(created.reason, QStringLiteral("Cotización C000001 creada"));
    // The audit row records the total after cash rounding, not the raw 1999.
    EXPECT_EQ(created.newValue, QStringLiteral("2000"));

    EXPECT_EQ(quotes().create(roundingOff, std::nullopt, deviceId, lines, std::nullopt, userId).totalCents, 1999);
    EXPECT_EQ(
        quotes().updateQuote(std::nullopt, std::nullopt, deviceId, lines, std::nullopt, rounded.id, userId).totalCents,
        1999)
        << "an update without a rounding configuration stores the raw amount";
}

TEST_F(QuoteRepositoryTest, WithoutLinesNothingIsWritten)
{
    // Serves two ends: it is the quote that the refused update aims at, and it creates the counter
    // row that the dereferences below need.
    const Quote quote = quoteOf({{addProduct(QStringLiteral("Jabon")), 1, 1000}});
    const std::vector<qint64> before {count(u"quotes"_qs), count(u"quote_items"_qs), count(u"audit_logs"_qs),
                                      *folioCounter(deviceId)};
    EXPECT_EQ(errorOf([&] { quotes().create(roundingOn, std::nullopt, deviceId, {}, std::nullopt, userId); }),
              QStringLiteral("La cotización no tiene renglones"));
    EXPECT_EQ(
        errorOf([&] { quotes().updateQuote(roundingOn, std::nullopt, deviceId, {}, std::nullopt, quote.id, userId); }),
        QStringLiteral("La cotización no tiene renglones"));
    const std::vector<qint64> after {count(u"quotes"_qs), count(u"quote_items"_qs), count(u"audit_logs"_qs),
                                     *folioCounter(deviceId)};
    // An update replaces the stored lines, so the unchanged count of quote_items also shows that
    // the existing quote kept its line.
    EXPECT_EQ(after, before);
}

TEST_F(QuoteRepositoryTest, UpdateReplacesEveryLineAndKeepsFolioAndCreator)
{
    const Product a = addProduct(QStringLiteral("A"));
    const Product b = addProduct(QStringLiteral("B"));
    const Quote quote = quotes().create(roundingOn, QStringLiteral("c-1"), deviceId,
                                        {{a, 1, 100}, {b, 2, 200}, {a, 3, 300}}, QStringLiteral("Mesa 4"), userId);
    const std::vector<QuoteItem> before = quotes().watchItems(quote.id);

    // Another user edits, without client or notes, so the checks below can tell what an update
    // overwrites from what it leaves alone.
    const Quote updated
        = quotes().updateQuote(roundingOn, std::nullopt, deviceId, {{b, 1, 1234}}, std::nullopt, quote.id, u"u-2"_qs);
    const std::vector<QuoteItem> after = quotes().watchItems(quote.id);
    ASSERT_EQ(after.size(), 1u);
    // The new line has an id of its own, even though product b was already on the quote. An update
    // does not reuse line rows, so a quote item's id must not be kept across one.
    for (const QuoteItem& old : before)
        EXPECT_NE(after[0].id, old.id);
    EXPECT_EQ(after[0].productId, b.id);
    // One unit at 1234 cents is rounded for cash to 1250.
    EXPECT_EQ(updated.totalCents, 1250);
    EXPECT_EQ(updated.folio, quote.folio);
    EXPECT_EQ(updated.createdBy, userId);
    // A missing client or note clears the stored value; it does not mean "leave as it is".
    EXPECT_EQ(updated.clientId, std::nullopt);
    EXPECT_EQ(updated.notes, std::nullopt);
    EXPECT_EQ(audit().forEntity(QStringLiteral("quote"), quote.id).front().reason,
              QStringLiteral("Cotización actualizada"));
}

TEST_F(QuoteRepositoryTest, OnlyAnOpenQuoteIsUpdated)
{
    const Product a = addProduct(QStringLiteral("A"));
    for (const QString& status : {QStringLiteral("converted"), QStringLiteral("cancelled")}) {
        const Quote quote = quoteOf({{a, 2, 100}});
        // The status is set by SQL, without a ticket or a sale, so that it alone can be the ground
        // for the refusal.
        db.execute(QStringLiteral("UPDATE quotes SET status = ? WHERE id = ?"), {status, quote.id});
        EXPECT_EQ(
            errorOf([&] {
                quotes().updateQuote(roundingOn, std::nullopt, deviceId, {{a, 5, 100}}, std::nullopt, quote.id, userId);
            }),
            QStringLiteral("La cotización ya no está disponible para editar."))
            << status.toStdString();
        EXPECT_EQ(quotes().watchItems(quote.id).front().quantity, 2);
        // Five units would have made 500; the total still belongs to the two units first quoted.
        EXPECT_EQ(stored(quote.id).totalCents, 200);
    }
}

struct OversizedQuote
{
    const char* name;
    std::vector<std::pair<double, qint64>> quantitiesAndPrices;
    // Applies to the cases where the cents overflow; the case with a huge quantity replaces it,
    // because the bound on quantities has a message of its own.
    QString refusal = CheckedCents::tooLargeMessage();
};

class OversizedQuoteTest : public QuoteRepositoryTest, public testing::WithParamInterface<OversizedQuote>
{
};

TEST_P(OversizedQuoteTest, AmountsPast64BitsAreRefusedAndNothingIsWritten)
{
    const Product a = addProduct(QStringLiteral("A"));
    // Gives the refused update a target with a known total, 100 cents, and makes sure the folio
    // counter exists.
    const Quote kept = quoteOf({{a, 1, 100}});
    std::vector<QuoteLine> lines;
    for (const auto& [quantity, price] : GetParam().quantitiesAndPrices)
        lines.push_back({a, quantity, price});
    const std::vector<qint64> before {count(u"quotes"_qs), count(u"quote_items"_qs), count(u"audit_logs"_qs),
                                      *folioCounter(deviceId)};

    EXPECT_EQ(errorOf([&] { quotes().create(roundingOff, std::nullopt, deviceId, lines, std::nullopt, userId); }),
              GetParam().refusal);
    EXPECT_EQ(errorOf([&] {
                  quotes().updateQuote(roundingOn, std::nullopt, deviceId, lines, std::nullopt, kept.id, userId);
              }),
              GetParam().refusal);
    // The static total refuses the same lines without a repository and without a rounding
    // configuration, so the limit applies to the raw sum too.
    EXPECT_THROW(QuoteRepository::totalCents(lines, std::nullopt), ArgumentError);
    const std::vector<qint64> after {count(u"quotes"_qs), count(u"quote_items"_qs), count(u"audit_logs"_qs),
                                     *folioCounter(deviceId)};
    EXPECT_EQ(after, before);
    EXPECT_EQ(stored(kept.id).totalCents, 100);
}

// A signed 64-bit amount ends at 9223372036854775807. Two lines of 5000000000000000000 pass it
// when added, and one line of two such units passes it by itself. In the last case the first two
// lines add up to exactly the limit, so the single cent of the third is what goes over.
INSTANTIATE_TEST_SUITE_P(
    Cases, OversizedQuoteTest,
    testing::Values(OversizedQuote {"TwoLinesWhoseSumWraps", {{1, 5000000000000000000}, {1, 5000000000000000000}}},
                    OversizedQuote {"OneLineWhoseAmountWraps", {{2, 5000000000000000000}}},
                    OversizedQuote {"HugeQuantity", {{1e300, 100}}, EntryBounds::tooLargeQuantityMessage()},
                    OversizedQuote {"ThreeLinesPastTheLimit",
                                    {{1, 4611686018427387904}, {1, 4611686018427387903}, {1, 1}}}),
    CaseName());

struct UnsellableQuoteLine
{
    const char* name;
    // Decides which rule applies: pieza and caja are sold whole, while kg may be sold in
    // fractions.
    const char* unit;
    double quantity;
    qint64 unitPriceCents;
    QString refusal;
};

class UnsellableQuoteLineTest : public QuoteRepositoryTest, public testing::WithParamInterface<UnsellableQuoteLine>
{
};

TEST_P(UnsellableQuoteLineTest, IsRefusedOnCreateAndUpdateAndNothingIsWritten)
{
    const Product good = addProduct(QStringLiteral("Jabon"));
    const Product odd = addProduct(QStringLiteral("Raro"), {.unit = QString::fromUtf8(GetParam().unit)});
    const Quote kept = quoteOf({{good, 1, 100}});
    // The sound line comes first, so a refusal at the second one must also leave nothing of the
    // first behind.
    const std::vector<QuoteLine> lines {{good, 2, 100}, {odd, GetParam().quantity, GetParam().unitPriceCents}};
    const std::vector<qint64> before = writtenRows();

    EXPECT_EQ(errorOf([&] { quoteOf(lines); }), GetParam().refusal);
    EXPECT_EQ(errorOf([&] {
                  quotes().updateQuote(roundingOn, std::nullopt, deviceId, lines, std::nullopt, kept.id, userId);
              }),
              GetParam().refusal);
    EXPECT_EQ(writtenRows(), before);
    // The refused update carried two units of the same product; the stored line still has one.
    EXPECT_EQ(quotes().watchItems(kept.id).front().quantity, 1);
}

// Half a piece is refused, and so is 1.0005 of a box, even at price zero: being free does not
// excuse a fraction. At 1000 cents a kilo, 0.0004 kg is worth 0.4 cents, which rounds to 0, and a
// bulk line worth nothing is refused as free.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsellableQuoteLineTest,
    testing::Values(UnsellableQuoteLine {"HalfAPiece", "pieza", 0.5, 1000, SaleQuantityRule::fractionOfPieceMessage()},
                    UnsellableQuoteLine {"AFractionOfAFreePiece", "caja", 1.0005, 0,
                                         SaleQuantityRule::fractionOfPieceMessage()},
                    UnsellableQuoteLine {"BulkLineWorthNothing", "kg", 0.0004, 1000,
                                         SaleQuantityRule::freeLineMessage()}),
    CaseName());

TEST_F(QuoteRepositoryTest, BulkFractionsFreePiecesAndLinesOfProductsSinceDeletedAreKept)
{
    const Product salt = addProduct(QStringLiteral("Sal"), {.unit = QStringLiteral("kg")});
    const Product gift = addProduct(QStringLiteral("Regalo"));
    const Quote quote = quoteOf({{salt, 0.25, 1200}, {gift, 2, 0}});
    // A quarter kilo at 1200 gives 300 and the two free pieces add 0. Whole pieces may be free,
    // unlike a bulk line whose amount rounds to nothing.
    EXPECT_EQ(quote.totalCents, 300);

    // A quote of goods sold by weight keeps its lines when the product leaves the catalog: what the line
    // once was is all that is left of it, so it is written again as stored.
    Product gone = salt;
    // No product with this id is in the catalog. With the unit set below, 0.25 would count as a
    // fraction of a piece, yet the update must accept the line, or a quote could not even be
    // renamed once its product is gone.
    gone.id = QStringLiteral("p-Borrado");
    gone.unit = QStringLiteral("pieza"); // the editor's stand-in for a product it cannot read
    const Quote renamed = quotes().updateQuote(roundingOn, std::nullopt, deviceId, {{gone, 0.25, 1200}},
                                               QStringLiteral("Mesa 4"), quote.id, userId);
    EXPECT_EQ(renamed.totalCents, 300);
}

TEST_F(QuoteRepositoryTest, AQuoteOnAnOpenTicketIsNotEditedUntilTheTicketIsChargedOrRemoved)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.priceCents = 40000, .stock = 20});
    const Quote quote = quoteOf({{soap, 2, 40000}}, QStringLiteral("c-1"));
    // The quote's own status stays open after this, so the refusals that follow come from the
    // ticket that now holds it.
    const Ticket ticket = quotes().convertToTicket(quote, deviceId, userId);
    const qint64 auditBefore = count(u"audit_logs"_qs);

    const QString refusal = QStringLiteral(
        "La cotización está en el ticket «Cotización C000001»: cóbralo o quítalo en Ventas antes de editarla.");
    // Gives the same refusal as updateQuote without attempting a write.
    EXPECT_EQ(errorOf([&] { quotes().requireEditable(quote.id); }), refusal);
    // The ticket is named as it is now: a cashier may have renamed it.
    db.execute(QStringLiteral("UPDATE tickets SET name = 'Mesa 4' WHERE id = ?"), {ticket.id});
    EXPECT_EQ(
        errorOf([&] { quotes().requireEditable(quote.id); }),
        QStringLiteral("La cotización está en el ticket «Mesa 4»: cóbralo o quítalo en Ventas antes de editarla."));
    // Puts the first name back so that the same refusal text fits the update below.
    db.execute(QStringLiteral("UPDATE tickets SET name = 'Cotización C000001' WHERE id = ?"), {ticket.id});
    // If this were accepted, the quote would show ten units at 38000 while its ticket still
    // charged two at 40000.
    EXPECT_EQ(errorOf([&] {
                  quotes().updateQuote(roundingOn, QStringLiteral("c-1"), deviceId, {{soap, 10, 38000}},
                                       QStringLiteral("Otro nombre"), quote.id, userId);
              }),
              refusal);
    EXPECT_EQ(stored(quote.id).totalCents, 80000);
    EXPECT_EQ(stored(quote.id).notes, std::nullopt);
    EXPECT_EQ(quotes().watchItems(quote.id).front().quantity, 2);
    EXPECT_EQ(count(u"audit_logs"_qs), auditBefore);

    // Charged: the quote reads what was sold, the ticket's two units at the quoted total.
    const Sale sale = sales().checkoutTicket(cardCheckout(ticket));
    // The copy held by the test still says open; checkout changed the stored row.
    const Quote converted = stored(quote.id);
    EXPECT_EQ(converted.status, QStringLiteral("converted"));
    EXPECT_EQ(converted.convertedSaleId, sale.id);
    EXPECT_EQ(converted.totalCents, sale.totalCents);
    EXPECT_EQ(quotes().watchItems(quote.id).front().quantity, 2);

    // A ticket removed from the register frees the quote again.
    const Quote other = quoteOf({{soap, 1, 40000}});
    const Ticket held = quotes().convertToTicket(other, deviceId, userId);
    // Nothing on the quote itself is touched. Once the ticket row is gone the quote can be edited,
    // so the block rests on the ticket being there and no flag has to be reset.
    db.execute(QStringLiteral("DELETE FROM tickets WHERE id = ?"), {held.id});
    EXPECT_EQ(quotes()
                  .updateQuote(roundingOn, std::nullopt, deviceId, {{soap, 3, 40000}}, std::nullopt, other.id, userId)
                  .totalCents,
              120000);
}

// Converting to a ticket

// The till's "+" and "-" step a quoted line of pieces by one piece, however many were quoted; a line sold by weight
// keeps the step it always had.
TEST_F(QuoteRepositoryTest, AQuotedLineOfPiecesStepsByOnePiece)
{
    const Product soap = addProduct(QStringLiteral("Jabon"), {.stock = 20});
    const Product salt = addProduct(QStringLiteral("Sal"), {.unit = QStringLiteral("kg")});
    const Ticket ticket = quotes().convertToTicket(quoteOf({{soap, 3, 1000}, {salt, 0.25, 1200}}), deviceId, userId);
    // Keyed by product, so the check does not depend on the order of the ticket's lines.
    std::map<QString, double> steps;
    for (const TicketItem& line : tickets().watchItems(ticket.id))
        steps[line.productId] = line.quantityStep;
    // Three quoted pieces still step by 1, while the salt steps by the 0.25 kg that were quoted.
    EXPECT_EQ(steps, (std::map<QString, double> {{soap.id, 1.0}, {salt.id, 0.25}}));
}

TEST_F(QuoteRepositoryTest, ConvertingTwiceGivesTheSameTicketAndOneAuditRow)
{
    // The catalog prices, 1000 and 500, differ from the quoted 999 and 450, so a ticket priced
    // from the catalog would fail the checks below.
    const Product a = addProduct(QStringLiteral("A"), {.priceCents = 1000});
    const Product b = addProduct(QStringLiteral("B"), {.priceCents = 500});
    const Quote quote = quoteOf({{a, 1, 999}, {b, 2, 450}}, QStringLiteral("c-1"));
    const qint64 auditBefore = auditRows(quote.id);

    const Ticket first = quotes().convertToTicket(quote, deviceId, userId);
    EXPECT_EQ(first.name, QStringLiteral("Cotización C000001"));
    // The lines give 999 + 2 × 450 = 1899, and the quote rounds this to 1900. The ticket freezes
    // that rounded total, not the sum of its lines.
    EXPECT_EQ(first.frozenTotalCents, 1900);
    EXPECT_EQ(first.sourceQuoteId, quote.id);
    EXPECT_EQ(first.clientId, std::nullopt) << "the quote's client stays with the quote";
    const std::vector<TicketItem> lines = tickets().watchItems(first.id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].unitPriceCents, 999);
    EXPECT_EQ(lines[1].quantity, 2);

    // Asking from another device still finds the first ticket: a quote has one ticket whichever
    // register converts it.
    const Ticket second = quotes().convertToTicket(quote, u"OTHER-DEVICE"_qs, userId);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(count(u"tickets"_qs), 1);
    EXPECT_EQ(auditRows(quote.id), auditBefore + 1);
    EXPECT_EQ(audit().forEntity(QStringLiteral("quote"), quote.id).front().reason,
              QStringLiteral("Cotización C000001 preparada para cobro"));
    // Conversion only prepares the charge; the status changes when the ticket is checked out.
    EXPECT_EQ(stored(quote.id).status, QStringLiteral("open"));
}

struct RefusedConversion
{
    const char* name;
    // Runs after the quote is stored and before it is converted, since some of these states could
    // not come from create, which refuses a quote without lines.
    std::function<void(SqlConnection&, const Quote&)> spoil;
    QString message;
};

class RefusedConversionTest : public QuoteRepositoryTest, public testing::WithParamInterface<RefusedConversion>
{
};

TEST_P(RefusedConversionTest, LeavesNoTicketAndNoAuditRow)
{
    const Product a = addProduct(QStringLiteral("A"), {.stock = 5});
    const Product b = addProduct(QStringLiteral("B"), {.stock = 5});
    const Quote quote = quoteOf({{a, 2, 1000}, {b, 3, 1000}});
    // The Quote passed on below was read before this change, so conversion has to look at the
    // stored status and lines to notice it.
    GetParam().spoil(db, quote);
    const qint64 auditBefore = count(u"audit_logs"_qs);
    EXPECT_EQ(errorOf([&] { quotes().convertToTicket(quote, deviceId, userId); }), GetParam().message);
    // The first line, for A, is in order when the second is spoiled, so zero here also rules out a
    // ticket left half filled.
    EXPECT_EQ(count(u"tickets"_qs), 0);
    EXPECT_EQ(count(u"ticket_items"_qs), 0);
    EXPECT_EQ(count(u"audit_logs"_qs), auditBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedConversionTest,
    testing::Values(
        RefusedConversion {"missingProduct",
                           [](SqlConnection& db, const Quote&) {
                               // Counts on addProduct giving product B the id p-B, as do the cases
                               // below.
                               db.execute(QStringLiteral("DELETE FROM products WHERE id = 'p-B'"));
                           },
                           QStringLiteral("Un producto de la cotización ya no existe.")},
        RefusedConversion {"lineWithoutProduct",
                           [](SqlConnection& db, const Quote& q) {
                               // The line stays but names no product, which has a message
                               // different from that of a line whose product was deleted.
                               db.execute(QStringLiteral("UPDATE quote_items SET product_id = NULL WHERE quote_id = ?"
                                                         " AND product_id = 'p-B'"),
                                          {q.id});
                           },
                           QStringLiteral("La cotización contiene un producto inválido.")},
        RefusedConversion {"notEnoughStock",
                           [](SqlConnection& db, const Quote&) {
                               // The quote asks for three of B, so a stock of 2 falls one short; A
                               // still has five for its two. The message names the stock left and
                               // the product.
                               db.execute(
                                   QStringLiteral("UPDATE product_stock SET quantity = 2 WHERE product_id = 'p-B'"));
                           },
                           QStringLiteral("Sólo hay 2 pieza de B disponibles.")},
        RefusedConversion {"noLines",
                           [](SqlConnection& db, const Quote& q) {
                               db.execute(QStringLiteral("DELETE FROM quote_items WHERE quote_id = ?"), {q.id});
                           },
                           QStringLiteral("La cotización no contiene productos.")},
        RefusedConversion {"alreadyConverted",
                           [](SqlConnection& db, const Quote& q) {
                               db.execute(QStringLiteral("UPDATE quotes SET status = 'converted' WHERE id = ?"),
                                          {q.id});
                           },
                           QStringLiteral("La cotización ya no está disponible para convertir.")}),
    [](const testing::TestParamInfo<RefusedConversion>& row) { return std::string(row.param.name); });

TEST_F(QuoteRepositoryTest, OneProductAtOnePriceBecomesOneLineThatCheckoutChargesAtTheQuotedTotal)
{
    // Quoted under the sale price: merging line by line would re-price the line at 1000 and checkout would
    // refuse the frozen total.
    const Product soap = addProduct(QStringLiteral("Jabon"), {.priceCents = 1000});
    // Both lines have the same price, so they merge into 3 × 800 = 2400. At the catalog price of
    // 1000 the merged line would come to 3000.
    const Quote quote = quoteOf({{soap, 1, 800}, {soap, 2, 800}});
    const Ticket ticket = quotes().convertToTicket(quote, deviceId, userId);
    const TicketItem line = onlyLine(ticket.id);
    EXPECT_EQ(line.quantity, 3);
    EXPECT_EQ(line.unitPriceCents, 800);
    EXPECT_EQ(tickets().watchOne(ticket.id)->frozenTotalCents, 2400);

    const Sale sale = sales().checkoutTicket(cardCheckout(ticket));
    EXPECT_EQ(sale.totalCents, 2400);
    const Quote converted = stored(quote.id);
    EXPECT_EQ(converted.status, QStringLiteral("converted"));
    EXPECT_EQ(converted.convertedSaleId, sale.id);
    // Checkout writes an audit row for the quote as well, and it carries the folio of the sale.
    EXPECT_EQ(audit().forEntity(QStringLiteral("quote"), quote.id).front().reason,
              QStringLiteral("Cotización convertida en venta ") + sale.folio);
}

// Cancelling and deleting

TEST_F(QuoteRepositoryTest, CancelRemovesTheTicketWithItsLinesButLeavesAConvertedQuoteAlone)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Quote open = quoteOf({{soap, 1, 1000}});
    quotes().convertToTicket(open, deviceId, userId);
    quotes().cancel(open);
    EXPECT_EQ(stored(open.id).status, QStringLiteral("cancelled"));
    EXPECT_EQ(count(u"tickets"_qs), 0);
    EXPECT_EQ(count(u"ticket_items"_qs), 0);
    const AuditLog row = audit().forEntity(QStringLiteral("quote"), open.id).front();
    EXPECT_EQ(row.reason, QStringLiteral("Cotización C000001 cancelada"));
    // For a cancellation the old value is the former status, whereas the row of a creation stores
    // the total as its new value.
    EXPECT_EQ(row.oldValue, QStringLiteral("open"));
    // cancel is not told who acts, so the row has no user; remove takes a user and records it.
    EXPECT_EQ(row.userId, std::nullopt);

    // The caller's copy still says "open": the stored status decides.
    const Quote sold = quoteOf({{soap, 1, 1000}});
    const Sale sale = sales().checkoutTicket(cardCheckout(quotes().convertToTicket(sold, deviceId, userId)));
    const qint64 auditBefore = auditRows(sold.id);
    // Cancelling a quote already sold raises no error: it changes nothing and writes no audit row,
    // so a caller cannot learn from an exception that it had no effect.
    quotes().cancel(sold);
    EXPECT_EQ(stored(sold.id).status, QStringLiteral("converted"));
    EXPECT_EQ(stored(sold.id).convertedSaleId, sale.id);
    EXPECT_EQ(auditRows(sold.id), auditBefore);
}

TEST_F(QuoteRepositoryTest, DeleteRemovesQuoteLinesAndTicketButNotASaleMadeFromIt)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Quote pending = quoteOf({{soap, 2, 1000}});
    quotes().convertToTicket(pending, deviceId, userId);
    quotes().remove(pending, deviceId, userId);
    EXPECT_EQ(count(u"quotes"_qs), 0);
    EXPECT_EQ(count(u"quote_items"_qs), 0);
    EXPECT_EQ(count(u"tickets"_qs), 0);
    EXPECT_EQ(count(u"ticket_items"_qs), 0);
    // The audit rows outlive the quote and are still found by its id.
    const AuditLog row = audit().forEntity(QStringLiteral("quote"), pending.id).front();
    EXPECT_EQ(row.reason, QStringLiteral("Cotización C000001 eliminada"));
    EXPECT_EQ(row.userId, userId);

    const Quote sold = quoteOf({{soap, 1, 1000}});
    sales().checkoutTicket(cardCheckout(quotes().convertToTicket(sold, deviceId, userId)));
    // Passes the row as it now stands, converted and linked to the sale, because the copy from
    // before checkout still says open.
    quotes().remove(stored(sold.id), deviceId, userId);
    EXPECT_EQ(count(u"quotes"_qs), 0);
    EXPECT_EQ(count(u"sales"_qs), 1);
}

TEST_F(QuoteRepositoryTest, ListIsNewestFirst)
{
    const Product soap = addProduct(QStringLiteral("Jabon"));
    const Quote older = quoteOf({{soap, 1, 1000}});
    // Sets the creation times apart; without this step both quotes could carry the same time, and
    // newest first would not settle their order.
    advance(60);
    const Quote newer = quoteOf({{soap, 1, 1000}});
    const std::vector<Quote> all = quotes().watchAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, newer.id);
    EXPECT_EQ(all[1].id, older.id);
}

} // namespace
} // namespace korvel::test
