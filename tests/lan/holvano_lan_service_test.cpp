/*
 * Exercises the tablet side of the LAN service: downloading a snapshot to work offline, uploading
 * a batch of sales, payments and open tickets, and then integrating or rejecting that batch on the
 * register. A test builds a JSON body, uploads it through the LAN client, and calls the service
 * directly for the register's part. Results are read back from the database on its worker. An
 * accepted upload stays pending and keeps the cashier's shift from closing until it is applied or
 * rejected. The shift opened by the fixture must therefore belong to the cashier named in the
 * batch. Each test has its own fixture and database, which is why batch ids such as b1 repeat.
 */
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "lan/companion_lan_fixture.h"
#include "lan/held_key_derivations.h"
#include "repositories/family_repository.h"
#include "repositories/product_repository.h"
#include "support/case_name.h"
#include "support/event_loop.h"
#include "support/lan_pending_call.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/**
 * An approved Holvane tablet, a cashier whose shift is open on this register, two products, and users
 * whose PIN hashes may or may not travel to the tablet.
 */
class HolvanoData : public ::testing::Test, public CompanionLanFixture
{
public:
    // The users differ in role and in the form of their PIN hash, since both decide who appears in
    // a snapshot. The PIN is 1234 for all of them.
    HolvanoData()
    {
        approve(QString::fromUtf16(Tablet), u"korvel_holvano"_s, u"holvano"_s);
        // One salted hash is derived and shared by the users that need it, so the costly
        // derivation is not repeated for each row.
        const QString salted = PinHash::hash(u"1234"_s);
        addUser(u"cajero"_s, u"cashier"_s, u"[]"_s, salted);
        addUser(u"duena"_s, u"owner"_s, u"[]"_s, salted);
        addUser(u"gerente"_s, u"manager"_s, u"[]"_s, salted);
        addUser(u"viejo"_s, u"cashier"_s, u"[]"_s, PinHash::legacyHash(u"1234"_s));
        // The temporary prefix stands before an otherwise good salted hash, so this user's absence
        // from the snapshots comes from the prefix alone.
        addUser(u"nuevo"_s, u"cashier"_s, u"[]"_s, PinHash::temporaryPrefix.toString() + salted);
        // The price of 10025 is deliberately not a rounded amount: the standard sale declares
        // 10000 and is accepted only because totals are rounded.
        addProduct(u"p1"_s, 10025);
        addProduct(u"p2"_s, 2500);
        // Uploads are accepted only while this cashier's shift is open, so it is opened here for
        // all tests; the row is kept because closing needs it.
        shift = openShift(u"cajero"_s);
    }

    // The extra text goes in just before the closing brace, so it must begin with a comma, as in
    // ,"folio":"H-2". An empty one leaves valid JSON.
    static QString sale(const QString& extra = {})
    {
        return uR"({"userId":"cajero","items":[{"productId":"p1","quantity":1,"unitPriceCents":10025}],)"
               uR"("totalCents":10000,"paymentType":"cash")"_s
            + extra + u"}"_s;
    }

    // Static because the parameter tables build bodies with no fixture at hand. The three lists
    // are passed as JSON text and parsed here, and the main register is the fixture's host, so a
    // body passes that check unless a test changes it.
    static KorvelJsonObject payload(const QString& batchId, const QString& sales, const QString& movements = u"[]"_s,
                                    const QString& tickets = u"[]"_s)
    {
        return {{u"batchId"_s, batchId},
                {u"mainRegisterDeviceId"_s, QString::fromUtf16(Host)},
                {u"sales"_s, parseKorvelJson(sales)},
                {u"cashMovements"_s, parseKorvelJson(movements)},
                {u"openTickets"_s, parseKorvelJson(tickets)}};
    }

    LanCallResult upload(const KorvelJsonObject& body) { return holvano(u"uploadHolvanoBatch"_s, body); }

    /** Integrates a batch as the panel does; answers the refusal's message, or nothing. */
    std::optional<QString> apply(const QString& batchId)
    {
        try {
            // Waiting on the future rethrows what the worker threw, which is how a refusal reaches
            // the catch below. An exception that is not a KorvelError escapes and fails the test.
            service.holvano().applyBatch(batchId).future().waitForFinished();
            return std::nullopt;
        } catch (const KorvelError& error) {
            return error.message();
        }
    }

    std::optional<HolvanoBatch> stored(const QString& batchId)
    {
        return onDb([batchId](Repositories& r) { return HolvanoBatchRepository(r.database()).find(batchId); });
    }

    qint64 count(const QString& sql)
    {
        // The result is dereferenced without a check, so the query must yield a row; count(*) does
        // so even over an empty table.
        return onDb([sql](Repositories& r) { return r.database().connection().scalar(sql)->toInteger(); });
    }

    // The open shift as it was when created. Its id is matched against the sales' register_id, and
    // the row is handed to close.
    CashRegister shift;
};

struct SnapshotCase
{
    const char* name;
    QString userId;
    // Must be written in sorted order, because the test sorts the received ids before comparing.
    QStringList sharedUsers;
};

// Takes its parameter through WithParamInterface because HolvanoData already derives from Test;
// TestWithParam would bring in a second Test base.
class HolvanoSnapshotUsers : public HolvanoData, public ::testing::WithParamInterface<SnapshotCase>
{
};

TEST_P(HolvanoSnapshotUsers, ShareOnlyHashesSafeToCarryOffline)
{
    const LanCallResult result
        = holvano(u"downloadHolvanoSnapshot"_s, {{u"userId"_s, GetParam().userId}, {u"pin"_s, u"1234"_s}});
    ASSERT_TRUE(result.ok()) << qPrintable(result.error());
    QStringList ids;
    for (const KorvelJsonValue& user : result.data().value(u"users").toArray()) {
        ids << user.toObject().value(u"id").text();
        // Checking the start of each hash catches an unsalted or prefixed hash even when the list
        // of ids is right.
        EXPECT_TRUE(user.toObject().value(u"pinHash").text().startsWith(u"pbkdf2-sha256$"));
    }
    ids.sort();
    EXPECT_EQ(ids, GetParam().sharedUsers);
}

// The cashier receives only his own entry, while the owner receives hers and the cashier's. The
// user with the legacy hash is missing from those two lists and appears only after logging in
// himself. The manager and the user with a temporary PIN appear in none, the manager in spite of a
// good salted hash.
INSTANTIATE_TEST_SUITE_P(PinUsers, HolvanoSnapshotUsers,
                         ::testing::Values(SnapshotCase {"cashier", u"cajero"_s, {u"cajero"_s}},
                                           SnapshotCase {"ownerWorkingAlone", u"duena"_s, {u"cajero"_s, u"duena"_s}},
                                           // The legacy hash was replaced at this login, so it travels now.
                                           SnapshotCase {
                                               "legacyHashUpgradedByThisLogin", u"viejo"_s, {u"cajero"_s, u"viejo"_s}}),
                         CaseName());

TEST_F(HolvanoData, SnapshotCarriesTheCatalogueAndSettingsInOrder)
{
    onDbVoid([](Repositories& r) {
        SaleModesCompanion mode = SaleModesCompanion::insert(u"m1"_s, u"p2"_s, u"weight"_s);
        // Beyond its required fields the row sets only an allowed increment. The snapshot is
        // expected to offer that 0.25 as the preset quantity.
        mode.allowedIncrement = 0.25;
        r.database().connection().insert(SaleModesTable(), mode);
    });
    // The refusal does not tell whether the user or the PIN was wrong.
    EXPECT_EQ(holvano(u"downloadHolvanoSnapshot"_s, {{u"userId"_s, u"cajero"_s}, {u"pin"_s, u"0000"_s}}).error(),
              u"Usuario o PIN incorrecto");
    const LanCallResult result
        = holvano(u"downloadHolvanoSnapshot"_s, {{u"userId"_s, u"cajero"_s}, {u"pin"_s, u"1234"_s}});
    // Iterating the object gives its keys in the order they were sent, so the comparison below
    // fixes the order as well as the set of keys.
    QStringList order;
    for (const auto& [key, value] : result.data())
        order << key;
    EXPECT_EQ(order,
              (QStringList {u"version"_s, u"businessName"_s, u"mainRegisterDeviceId"_s, u"users"_s, u"products"_s,
                            u"saleModes"_s, u"exchangeRateMillis"_s, u"salesRoundingEnabled"_s}));
    EXPECT_TRUE(result.data().value(u"version").text().endsWith(u'Z'));
    EXPECT_EQ(result.data().value(u"businessName").text(), u"Korvel POS");
    EXPECT_EQ(result.data().value(u"mainRegisterDeviceId").text(), u"KV-HOST");
    // No exchange rate is configured here; the key is still sent, with null, instead of being
    // dropped.
    EXPECT_TRUE(result.data().value(u"exchangeRateMillis").isNull());
    // Comparing the whole text means an added field, such as the cost, would fail here. The unit
    // is "pieza" although the fixture sets none.
    EXPECT_EQ(
        toCompactJson(result.data().value(u"products").toArray().at(0)),
        uR"({"id":"p1","name":"Producto p1","code":"INT-p1","codes":[],"unit":"pieza","salePriceCents":10025})"_s);
    EXPECT_EQ(result.data().value(u"saleModes").toArray().at(0).toObject().value(u"presetQuantity").text(), u"0.25");
    // A completed download marks the device as synchronised; the tablet is the only device
    // approved in this fixture.
    EXPECT_EQ(count(u"SELECT count(*) FROM inventory_mobile_devices WHERE last_data_sync_at IS NOT NULL"_s), 1);
}

struct UploadCase
{
    const char* name;
    KorvelJsonObject body;
    // Empty means the upload is accepted; otherwise it is the exact message the tablet receives.
    QString error;
};

class HolvanoUpload : public HolvanoData, public ::testing::WithParamInterface<UploadCase>
{
};

TEST_P(HolvanoUpload, StoresAPendingBatchOrRefusesItWhole)
{
    const LanCallResult result = upload(GetParam().body);
    EXPECT_EQ(result.error(), GetParam().error);
    // A refusal must leave no row behind, so the count is one or zero and never a partly stored
    // batch.
    EXPECT_EQ(count(u"SELECT count(*) FROM holvano_batches"_s), GetParam().error.isEmpty() ? 1 : 0);
    if (GetParam().error.isEmpty()) {
        // Acceptance only queues the batch: nothing is applied until the register integrates it.
        EXPECT_EQ(toCompactJson(result.data()), uR"({"applied":false,"pendingApproval":true})"_s);
    }
}

// Works on its own copy of the body and replaces the register id already there.
KorvelJsonObject withMainRegister(KorvelJsonObject body, const QString& deviceId)
{
    body.insert(u"mainRegisterDeviceId"_s, deviceId);
    return body;
}

// The 64-bit cases add 9000000000000000000 twice, giving 18000000000000000000, past the signed
// limit of 9223372036854775807. The amount 10000000000001 fits in 64 bits and is refused by a
// lower limit with the same message, so the text alone does not tell which check refused. A
// payment must be a positive number: negative, zero, minus zero, null and a missing amount are
// refused alike. The blank id is reported before the empty lists, and the wrong cashier's shift
// before that sale's lack of items.
INSTANTIATE_TEST_SUITE_P(
    Uploads, HolvanoUpload,
    ::testing::Values(
        UploadCase {"oneSale", HolvanoData::payload(u"b1"_s, u"["_s + HolvanoData::sale() + u"]"_s), {}},
        UploadCase {"onlyOpenTickets",
                    HolvanoData::payload(u"b1"_s, u"[]"_s, u"[]"_s, uR"([{"userId":"cajero","items":[]}])"_s),
                    {}},
        UploadCase {"cashierNamedOnlyByAMovement",
                    HolvanoData::payload(u"b1"_s, u"[]"_s,
                                         uR"([{"userId":"cajero","type":"cash_out","amountCents":100}])"_s),
                    {}},
        UploadCase {"blankBatchId", HolvanoData::payload(u"  "_s, u"[]"_s), u"Lote inválido"_s},
        UploadCase {"anotherMainRegister",
                    withMainRegister(HolvanoData::payload(u"b1"_s, u"["_s + HolvanoData::sale() + u"]"_s), u"OTRA"_s),
                    u"La copia de Holvane pertenece a otra caja principal"_s},
        UploadCase {"allListsEmpty", HolvanoData::payload(u"b1"_s, u"[]"_s), u"El lote está vacío"_s},
        UploadCase {"twoCashiers",
                    HolvanoData::payload(u"b1"_s, u"["_s + HolvanoData::sale() + u"]"_s,
                                         uR"([{"userId":"duena","type":"cash_out","amountCents":100}])"_s),
                    u"Cada lote debe pertenecer a un solo cajero"_s},
        UploadCase {"shiftOfAnotherCashier", HolvanoData::payload(u"b1"_s, uR"([{"userId":"duena","items":[]}])"_s),
                    u"Abre en la caja principal el turno del mismo cajero antes de recibir el lote"_s},
        UploadCase {"elementThatIsNoObject", HolvanoData::payload(u"b1"_s, u"[3]"_s),
                    u"No se pudo procesar la solicitud."_s},
        UploadCase {"salesTotalPast64Bits",
                    HolvanoData::payload(u"b1"_s,
                                         uR"([{"userId":"cajero","totalCents":9000000000000000000},)"
                                         uR"({"userId":"cajero","totalCents":9000000000000000000}])"_s),
                    CheckedCents::tooLargeMessage()},
        UploadCase {
            "supplierPaymentsPast64Bits",
            HolvanoData::payload(u"b1"_s, u"[]"_s,
                                 uR"([{"userId":"cajero","type":"cash_out","amountCents":9000000000000000000},)"
                                 uR"({"userId":"cajero","type":"cash_out","amountCents":9000000000000000000}])"_s),
            CheckedCents::tooLargeMessage()},
        UploadCase {"saleTotalPastTheLargestAmount",
                    HolvanoData::payload(u"b1"_s, uR"([{"userId":"cajero","totalCents":10000000000001}])"_s),
                    CheckedCents::tooLargeMessage()},
        UploadCase {"supplierPaymentPastTheLargestAmount",
                    HolvanoData::payload(u"b1"_s, u"[]"_s,
                                         uR"([{"userId":"cajero","type":"cash_out","amountCents":10000000000001}])"_s),
                    CheckedCents::tooLargeMessage()},
        UploadCase {"negativeSupplierPayment",
                    HolvanoData::payload(u"b1"_s, u"["_s + HolvanoData::sale() + u"]"_s,
                                         uR"([{"userId":"cajero","type":"cash_out","amountCents":-500}])"_s),
                    u"Pago a proveedor inválido"_s},
        UploadCase {
            "zeroSupplierPayment",
            HolvanoData::payload(u"b1"_s, u"[]"_s, uR"([{"userId":"cajero","type":"cash_out","amountCents":0}])"_s),
            u"Pago a proveedor inválido"_s},
        UploadCase {
            "negativeZeroSupplierPayment",
            HolvanoData::payload(u"b1"_s, u"[]"_s, uR"([{"userId":"cajero","type":"cash_out","amountCents":-0}])"_s),
            u"Pago a proveedor inválido"_s},
        UploadCase {"supplierPaymentWithoutAmount",
                    HolvanoData::payload(u"b1"_s, u"["_s + HolvanoData::sale() + u"]"_s,
                                         uR"([{"userId":"cajero","type":"cash_out"}])"_s),
                    u"Pago a proveedor inválido"_s},
        UploadCase {
            "supplierPaymentOfNull",
            HolvanoData::payload(u"b1"_s, u"[]"_s, uR"([{"userId":"cajero","type":"cash_out","amountCents":null}])"_s),
            u"Pago a proveedor inválido"_s}),
    CaseName());

TEST_F(HolvanoData, ATabletRevokedWhileItsSnapshotIsBuiltDoesNotReceiveIt)
{
    const QString tablet = QString::fromUtf16(Tablet);
    LanCall call {u"korvel_holvano"_s, tablet, keys.value(tablet), u"downloadHolvanoSnapshot"_s, u"holvano"_s};
    call.payload = {{u"userId"_s, u"cajero"_s}, {u"pin"_s, u"1234"_s}};
    // This request does not go through the fixture's call helper, so it has to be stamped with the
    // test clock by hand.
    call.timestamp = QString::number(now.toMSecsSinceEpoch());
    // Must exist before the request is sent, or the PIN check could run through unheld. It must
    // also come after the fixture's setup, whose own hash derivation would otherwise wait on this
    // same thread.
    HeldKeyDerivations derivations;
    LanPendingCall snapshot(static_cast<quint16>(service.boundPort()), call);
    ASSERT_TRUE(snapshot.sent());
    // The snapshot is past every check of its request, its PIN being checked.
    ASSERT_TRUE(derivations.waitForHeld(1));

    // Waiting here makes the revocation complete before the held request goes on; releasing first
    // would leave the outcome to chance.
    service.revokeDevice(tablet).waitForFinished();
    derivations.release();

    const LanCallResult reply = snapshot.reply();
    // The device was still approved when the request was checked, so this passes only if the
    // service looks at the approval again before answering. The reply is then the plain 401 of an
    // unknown device, with no part of the catalogue.
    EXPECT_FALSE(reply.data().contains(u"products"));
    EXPECT_FALSE(reply.encrypted);
    EXPECT_EQ(reply.http.status, 401);
    EXPECT_EQ(reply.error(), u"Dispositivo no vinculado");
}

TEST_F(HolvanoData, ARepeatedUploadIsAnsweredFromTheStoredBatch)
{
    // Holds the value carried by the latest signal, not how many signals arrived.
    int changes = 0;
    // The connection ends with this object. It is declared after the counter and so destroyed
    // first, which keeps the lambda from writing to a dead variable.
    QObject receiver;
    QObject::connect(&service.holvano(), &HolvanoLanService::changed, &receiver, [&](int count) { changes = count; });
    KorvelJsonObject body = payload(u"b1"_s, u"["_s + sale() + u"]"_s);
    ASSERT_TRUE(upload(body).ok());
    // The device's name and credential are not part of what is compared, so a tablet that resends
    // the batch with other values there still gets the stored answer and no second row.
    body.insert(u"deviceName"_s, u"Otra tableta"_s);
    body.insert(u"deviceCredential"_s, u"x"_s);
    EXPECT_EQ(toCompactJson(upload(body).data()), uR"({"applied":false,"pendingApproval":true})"_s);
    EXPECT_EQ(count(u"SELECT count(*) FROM holvano_batches"_s), 1);
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));

    // The same batch id with one more field in a sale counts as other content. It is refused, so
    // the stored batch is neither replaced nor silently kept in its place.
    EXPECT_EQ(upload(payload(u"b1"_s, u"["_s + sale(uR"(,"folio":"H-2")"_s) + u"]"_s)).error(),
              u"El identificador del lote ya existe con otro contenido");

    // Integration has to come before the close, since a pending batch would block it.
    ASSERT_EQ(apply(u"b1"_s), std::nullopt);
    onDbVoid([this](Repositories& r) { r.cashRegisters().close(shift, 0, std::nullopt, u"cajero"_s); });
    // Without a shift, new uploads are refused but repeats are still answered.
    EXPECT_EQ(toCompactJson(upload(body).data()), uR"({"applied":true,"pendingApproval":false})"_s);
    // A new batch id has no stored answer to fall back on, so the missing shift refuses it.
    EXPECT_EQ(upload(payload(u"b2"_s, u"["_s + sale() + u"]"_s)).error(),
              u"Abre en la caja principal el turno del mismo cajero antes de recibir el lote");
}

TEST_F(HolvanoData, IntegrationPutsSalesTicketsAndPaymentsInTheCashiersShiftOnce)
{
    // The first sale brings its own id and folio and is refunded; the other two bring neither, so
    // the register has to give them distinct folios.
    const QString sales = u"["_s + sale(uR"(,"id":"h-sale-1","folio":"H-1","refunded":true)"_s) + u","_s + sale()
        + u","_s + sale() + u"]"_s;
    // One ticket has a number, a line and a price below the catalogue's 2500; the other has no
    // items.
    ASSERT_TRUE(
        upload(
            payload(
                u"b1"_s, sales, uR"([{"userId":"cajero","type":"cash_out","amountCents":700}])"_s,
                uR"([{"userId":"cajero","ticketNumber":3,"items":[{"productId":"p2","quantity":2,"unitPriceCents":2400}]},)"
                uR"({"userId":"cajero","items":[]}])"_s))
            .ok());
    // The summary for the operator shows three sales, 3 × 10000 = 30000 in total and 700 in
    // payments. The refunded sale is included in both the number and the total.
    EXPECT_EQ(onDb([](Repositories& r) { return HolvanoBatchRepository(r.database()).pending(); }),
              (std::vector<PendingHolvanoBatch> {{u"b1"_s, u"cajero"_s, 3, 30000, 700}}));

    ASSERT_EQ(apply(u"b1"_s), std::nullopt);
    EXPECT_EQ(stored(u"b1"_s)->status, u"applied");
    EXPECT_EQ(count(u"SELECT count(*) FROM sales WHERE register_id = '"_s + shift.id + u"'"_s), 3);
    EXPECT_EQ(count(u"SELECT count(DISTINCT folio) FROM sales"_s), 3);
    // A refunded sale is still stored, under its own id, as cancelled; it is one of the three
    // counted above.
    EXPECT_EQ(count(u"SELECT count(*) FROM sales WHERE id = 'h-sale-1' AND status = 'cancelled'"_s), 1);
    // A ticket without a name is called after its number. The ticket without items is skipped,
    // which leaves a single row in the table.
    EXPECT_EQ(count(u"SELECT count(*) FROM tickets WHERE name = 'Contingencia 3'"_s), 1);
    EXPECT_EQ(count(u"SELECT count(*) FROM tickets"_s), 1);
    EXPECT_EQ(count(u"SELECT count(*) FROM cash_movements WHERE type = 'cash_out' AND reason = 'Pago a proveedor'"_s),
              1);
    // No stock was entered, so it starts at 0: three sales take one piece each and the refund
    // returns one, giving -2. Integration does not stop at zero stock.
    EXPECT_DOUBLE_EQ(stock(u"p1"_s), -2);

    // A second integration finds it applied and changes nothing; the shift can close.
    ASSERT_EQ(apply(u"b1"_s), std::nullopt);
    EXPECT_EQ(count(u"SELECT count(*) FROM sales"_s), 3);
    EXPECT_NO_THROW(
        onDbVoid([this](Repositories& r) { r.cashRegisters().close(shift, 0, std::nullopt, u"cajero"_s); }));
}

struct IntegrationCase
{
    const char* name;
    // JSON text of the whole list, brackets included.
    QString sales;
    // Also a whole list. It matters to the sale without a cashier: the payment supplies the
    // batch's cashier, so the refusal is about that sale and not about the batch.
    QString movements;
    // Empty means the batch is accepted and integrates. Messages identify a sale by its id, else
    // by its folio, else by its position counted from 1, so "H-3" is used only where no id was
    // sent.
    QString error;
};

class HolvanoIntegrationRefusal : public HolvanoData, public ::testing::WithParamInterface<IntegrationCase>
{
};

// What integration would refuse is refused at upload: no batch is stored that could hold the close.
TEST_P(HolvanoIntegrationRefusal, IsRefusedAtUploadWithNothingStoredOrApplied)
{
    const IntegrationCase& c = GetParam();
    const LanCallResult uploaded = upload(payload(u"b1"_s, c.sales, c.movements));
    if (c.error.isEmpty()) {
        ASSERT_TRUE(uploaded.ok()) << qPrintable(uploaded.error());
        // An accepted upload is also integrated, which shows that the two steps agree on what is
        // valid.
        EXPECT_EQ(apply(u"b1"_s), std::nullopt);
        EXPECT_EQ(stored(u"b1"_s)->status, u"applied");
    } else {
        EXPECT_EQ(uploaded.error(), c.error);
        EXPECT_EQ(stored(u"b1"_s), std::nullopt);
        EXPECT_EQ(count(u"SELECT count(*) FROM sales"_s), 0);
        EXPECT_EQ(count(u"SELECT count(*) FROM cash_movements"_s), 0);
        EXPECT_EQ(count(u"SELECT count(*) FROM tickets"_s), 0);
    }
    // The shift closes on both paths: an accepted batch has been applied by now and a refused one
    // was never stored.
    EXPECT_NO_THROW(
        onDbVoid([this](Repositories& r) { r.cashRegisters().close(shift, 0, std::nullopt, u"cajero"_s); }));
}

// One p1 at 10025 with a declared total of 10000, valid through rounding.
const QString okSale = u"["_s + HolvanoData::sale() + u"]"_s;

/** A sale of four p2 at $25.00 ($100.00 in all) with @p fields: its id and payment. */
QString paidSale(const QString& fields)
{
    // The fields follow a comma, so they must not be empty and must not begin with one, the
    // opposite of what sale() expects.
    return uR"({"userId":"cajero","items":[{"productId":"p2","quantity":4,"unitPriceCents":2500}],"totalCents":10000,)"_s
        + fields + u"}"_s;
}

/** The list of one such sale. */
QString paidWith(const QString& fields)
{
    return u"["_s + paidSale(fields) + u"]"_s;
}

// Rounding takes 10025 to 10000 and 10040 to 10050, while 10025 declared as 10050 is refused. Cash
// of 20000 for a sale of 10000 must give 10000 back. At 17500 thousandths of a peso per dollar,
// 500 dollar cents make 8750 and fall short, while 600 make 10500 and cover the sale. A card part
// of 12000 is refused although it exceeds the total. Two units at 5000000000000000000 overflow
// within one line, and two lines of one unit each overflow in their sum. Cases that change a field
// of the standard sale first remove the original, so that no key appears twice.
INSTANTIATE_TEST_SUITE_P(
    Batches, HolvanoIntegrationRefusal,
    ::testing::Values(
        IntegrationCase {"totalRoundedDownToTheDeclared", okSale, u"[]"_s, {}},
        IntegrationCase {
            "totalThatRoundingCannotReach",
            uR"([{"userId":"cajero","items":[{"productId":"p1","quantity":1,"unitPriceCents":10025}],"totalCents":10050}])"_s,
            u"[]"_s, u"El total de la venta número 1 del lote no coincide con sus productos."_s},
        IntegrationCase {
            "totalOfANamedSaleAfterOthers",
            u"["_s + paidSale(uR"("id":"hv-1")"_s) + u","_s
                + paidSale(uR"("id":"hv-2","totalCents":9000)"_s).replace(u"\"totalCents\":10000,"_s, QString())
                + u"]"_s,
            u"[]"_s, u"El total de la venta hv-2 no coincide con sus productos."_s},
        // The phone said it gave 50 pesos back of 200 for a sale of 100: 50 pesos nobody accounts for.
        IntegrationCase {"changeThatDisagreesWithTheCashReceived",
                         paidWith(uR"("id":"hv-1","paymentType":"cash","receivedCents":20000,"changeCents":5000)"_s),
                         u"[]"_s, u"Venta hv-1: El importe recibido y el cambio no coinciden."_s},
        IntegrationCase {"changeThatAgreesWithTheCashReceived",
                         paidWith(uR"("id":"hv-1","paymentType":"cash","receivedCents":20000,"changeCents":10000)"_s),
                         u"[]"_s,
                         {}},
        IntegrationCase {"halfAPiece",
                         uR"([{"id":"hv-1","userId":"cajero","items":[{"productId":"p2","quantity":2.5,)"
                         uR"("unitPriceCents":2500}],"totalCents":6250}])"_s,
                         u"[]"_s,
                         u"Venta hv-1: «Producto p2» se vende por pieza: la cantidad debe ser un número entero."_s},
        IntegrationCase {"aTenMillionthOfAPiece",
                         uR"([{"userId":"cajero","items":[{"productId":"p2","quantity":1e-7,)"
                         uR"("unitPriceCents":2500}],"totalCents":0}])"_s,
                         u"[]"_s,
                         u"Venta número 1 del lote: «Producto p2» se vende por pieza: la cantidad debe ser un número "
                         u"entero."_s},
        IntegrationCase {
            "roundedUpToTheDeclared",
            uR"([{"userId":"cajero","items":[{"productId":"p1","quantity":1,"unitPriceCents":10040}],"totalCents":10050}])"_s,
            u"[]"_s,
            {}},
        IntegrationCase {
            "creditSale",
            u"["_s
                + HolvanoData::sale(uR"(,"paymentType":"credit")"_s).replace(u"\"paymentType\":\"cash\","_s, QString())
                + u"]"_s,
            u"[]"_s, u"Método de pago no permitido"_s},
        IntegrationCase {"saleWithoutItems", uR"([{"userId":"cajero","items":[],"totalCents":0}])"_s, u"[]"_s,
                         u"Venta número 1 del lote: Venta sin productos"_s},
        IntegrationCase {"productGone",
                         uR"([{"userId":"cajero","items":[{"productId":"p9","quantity":1}],"totalCents":0}])"_s,
                         u"[]"_s, u"Venta número 1 del lote: El producto p9 ya no existe en POS"_s},
        IntegrationCase {"quantitySentAsText",
                         uR"([{"id":"hv-1","userId":"cajero","items":[{"productId":"p2","quantity":"2,500",)"
                         uR"("unitPriceCents":2500}],"totalCents":6250}])"_s,
                         u"[]"_s,
                         u"Venta hv-1: «Producto p2»: La cantidad debe enviarse como número; llegó \"2,500\"."_s},
        IntegrationCase {"wholeQuantitySentAsText",
                         uR"([{"folio":"H-3","userId":"cajero","items":[{"productId":"p2","quantity":"2",)"
                         uR"("unitPriceCents":2500}],"totalCents":5000}])"_s,
                         u"[]"_s, u"Venta H-3: «Producto p2»: La cantidad debe enviarse como número; llegó \"2\"."_s},
        IntegrationCase {"priceSentAsText",
                         uR"([{"id":"hv-1","userId":"cajero","items":[{"productId":"p2","quantity":2,)"
                         uR"("unitPriceCents":"2500"}],"totalCents":5000}])"_s,
                         u"[]"_s, u"Venta hv-1: «Producto p2»: El precio debe enviarse como número; llegó \"2500\"."_s},
        IntegrationCase {"saleOfNoCashier", uR"([{"items":[{"productId":"p1","quantity":1}]}])"_s,
                         uR"([{"userId":"cajero","type":"cash_out","amountCents":100}])"_s,
                         u"Venta número 1 del lote: La venta pertenece a otro cajero"_s},
        IntegrationCase {"cashIn", okSale, uR"([{"userId":"cajero","type":"cash_in","amountCents":100}])"_s,
                         u"Movimiento de efectivo no permitido"_s},
        IntegrationCase {
            "lineAmountPast64Bits",
            uR"([{"userId":"cajero","items":[{"productId":"p1","quantity":2,"unitPriceCents":5000000000000000000}],"totalCents":0}])"_s,
            u"[]"_s, CheckedCents::tooLargeMessage()},
        IntegrationCase {
            "linesSumPast64Bits",
            uR"([{"userId":"cajero","items":[{"productId":"p1","quantity":1,"unitPriceCents":5000000000000000000},)"
            uR"({"productId":"p2","quantity":1,"unitPriceCents":5000000000000000000}],"totalCents":0}])"_s,
            u"[]"_s, CheckedCents::tooLargeMessage()},
        IntegrationCase {"mixedWithoutParts", paidWith(uR"("id":"hv-1","paymentType":"mixed")"_s), u"[]"_s,
                         u"El pago de la venta hv-1 no cubre su total."_s},
        IntegrationCase {"mixedOfNoCashAndNoCard",
                         paidWith(uR"("id":"hv-1","paymentType":"mixed","cashAmountCents":0,"cardAmountCents":0)"_s),
                         u"[]"_s, u"El pago de la venta hv-1 no cubre su total."_s},
        IntegrationCase {"cashShortOfTheTotal",
                         paidWith(uR"("folio":"H-7","paymentType":"cash","receivedCents":500)"_s), u"[]"_s,
                         u"El pago de la venta H-7 no cubre su total."_s},
        IntegrationCase {"cardPartPastTheTotal",
                         paidWith(uR"("paymentType":"mixed","cashAmountCents":0,"cardAmountCents":12000)"_s), u"[]"_s,
                         u"El pago de la venta número 1 del lote no cubre su total."_s},
        IntegrationCase {
            "dollarsShortOfTheTotal",
            paidWith(uR"("id":"hv-1","paymentType":"dollar","dollarCents":500,"exchangeRateMillis":17500)"_s), u"[]"_s,
            u"El pago de la venta hv-1 no cubre su total."_s},
        IntegrationCase {"cashAndCardCoveringTheTotal",
                         paidWith(uR"("paymentType":"mixed","cashAmountCents":6000,"cardAmountCents":4000)"_s),
                         u"[]"_s,
                         {}},
        IntegrationCase {"dollarsCoveringTheTotal",
                         paidWith(uR"("paymentType":"dollar","dollarCents":600,"exchangeRateMillis":17500)"_s),
                         u"[]"_s,
                         {}}),
    CaseName());

struct TicketRefusalCase
{
    const char* name;
    // One or more ticket objects joined by commas, without brackets, because the test appends them
    // to a list it has already begun.
    QString tickets;
    QString error;
};

class HolvanoTicketRefusal : public HolvanoData, public ::testing::WithParamInterface<TicketRefusalCase>
{
};

// In a batch of a good sale and several open tickets, the refusal says which ticket and which of its products.
TEST_P(HolvanoTicketRefusal, NamesTheTicketAndItsProduct)
{
    // The valid ticket goes first, so the ticket under test is the second of the batch; a message
    // that gives a position must say 2.
    const QString good = uR"({"userId":"cajero","name":"Mesa 1","items":[{"productId":"p2","quantity":1,"unitPriceCents":2500}]})"_s;
    const QString tickets = u"["_s + good + u","_s + GetParam().tickets + u"]"_s;
    EXPECT_EQ(upload(payload(u"b1"_s, okSale, u"[]"_s, tickets)).error(), GetParam().error);
    // The good sale and the good ticket are not kept either: one bad ticket refuses the whole
    // batch.
    EXPECT_EQ(stored(u"b1"_s), std::nullopt);
    EXPECT_EQ(count(u"SELECT count(*) FROM sales"_s), 0);
    EXPECT_EQ(count(u"SELECT count(*) FROM tickets"_s), 0);
}

/** An open ticket of the cashier called @p name (a JSON member, or nothing) with one line of p2. */
QString ticketOf(const QString& name, const QString& line)
{
    // The name text must bring its own trailing comma, and the line text holds only what follows
    // the product id.
    return uR"({"userId":"cajero",)"_s + name + uR"("items":[{"productId":"p2",)"_s + line + u"}]}"_s;
}

// A ticket is identified by its name, else by its number, else by its position. In the first case
// a valid ticket also follows the bad one, and the message must still name Mesa 8. Zero quantity
// and negative price share one message, and a quantity sent as text is refused even when it reads
// as a whole number.
INSTANTIATE_TEST_SUITE_P(
    Tickets, HolvanoTicketRefusal,
    ::testing::Values(
        TicketRefusalCase {
            "unknownProduct",
            uR"({"userId":"cajero","name":"Mesa 8","items":[{"productId":"p-nope","quantity":1,"unitPriceCents":100}]},)"_s
                + ticketOf(uR"("name":"Mesa 2",)"_s, uR"("quantity":1,"unitPriceCents":2500)"_s),
            u"Ticket Mesa 8: El producto p-nope ya no existe en POS"_s},
        TicketRefusalCase {"fractionOfAPiece", ticketOf(uR"("name":"Mesa 9",)"_s, uR"("quantity":7.9,"unitPriceCents":2500)"_s),
                           u"Ticket Mesa 9: «Producto p2»: "_s + SaleQuantityRule::fractionOfPieceMessage()},
        TicketRefusalCase {"quantitySentAsText", ticketOf(uR"("name":"Mesa 9",)"_s, uR"("quantity":"2","unitPriceCents":2500)"_s),
                           u"Ticket Mesa 9: «Producto p2»: La cantidad debe enviarse como número; llegó \"2\"."_s},
        TicketRefusalCase {"zeroQuantityOfANumberedTicket",
                           ticketOf(uR"("ticketNumber":4,)"_s, uR"("quantity":0,"unitPriceCents":2500)"_s),
                           u"Ticket 4: «Producto p2»: La cantidad o el precio son inválidos."_s},
        TicketRefusalCase {"negativePriceOfATicketWithoutNameOrNumber",
                           ticketOf(QString(), uR"("quantity":1,"unitPriceCents":-1)"_s),
                           u"Ticket número 2 del lote: «Producto p2»: La cantidad o el precio son inválidos."_s}),
    CaseName());

// A phone whose catalogue is older than two merges (p-ma into p-mb, p-mb into p-mc, a member of a family that
// sets price and cost) sells one p-ma and refunds a sale of two: the lines were stored under the archived
// p-ma at its own old price and cost.
TEST_F(HolvanoData, ASaleOfAMergedDuplicateIsStoredOnTheKeptProductAtItsPriceAndCost)
{
    // The three products have different prices and costs, so a stored line shows which product its
    // figures came from.
    addProduct(u"p-ma"_s, 2000, 1000);
    addProduct(u"p-mb"_s, 1500, 800);
    addProduct(u"p-mc"_s, 1200, 600);
    onDbVoid([](Repositories& r) {
        const Family family = r.families().create({.name = u"Refrescos"_s,
                                                   .inventoryMode = u"detailed"_s,
                                                   .suggestedSalePriceCents = 900,
                                                   .suggestedCostPriceCents = 450});
        // Written directly to the row, which puts the last product in the family at 900 and 450 in
        // place of its original 1200 and 600.
        r.database().connection().execute(u"UPDATE products SET family_id = ?, inventory_mode = 'detailed',"
                                          " sale_price_cents = 900, cost_price_cents = 450 WHERE id = 'p-mc'"_s,
                                          {family.id});
        r.inventory().adjustProductStock(u"p-mc"_s, u"Entrada de inventario"_s, 10);
        // The merges form a chain, so the old id has to be followed through two steps. The middle
        // product is read again for the second merge, after the first has worked on it.
        r.products().mergeProductIntoExisting(*r.products().getById(u"p-ma"_s), *r.products().getById(u"p-mb"_s));
        r.products().mergeProductIntoExisting(*r.products().getById(u"p-mb"_s), *r.products().getById(u"p-mc"_s));
    });
    // The tablet sends the archived id with the price of 900 now in force, once in a normal sale
    // and once in a refunded one.
    const QString sales
        = uR"([{"id":"hv-1","userId":"cajero","items":[{"productId":"p-ma","quantity":1,"unitPriceCents":900}],"totalCents":900},)"
          uR"({"id":"hv-2","userId":"cajero","items":[{"productId":"p-ma","quantity":2,"unitPriceCents":900}],"totalCents":1800,"refunded":true}])"_s;
    const LanCallResult uploaded = upload(payload(u"b1"_s, sales));
    ASSERT_TRUE(uploaded.ok()) << qPrintable(uploaded.error());
    ASSERT_EQ(apply(u"b1"_s), std::nullopt);

    // Both lines must carry the kept product's figures; the archived product's own were 2000 and
    // 1000.
    EXPECT_EQ(count(u"SELECT count(*) FROM sale_items WHERE product_id = 'p-mc' AND cost_price_cents_snapshot = 450"
                    " AND regular_unit_price_cents = 900"_s),
              2);
    EXPECT_EQ(count(u"SELECT count(*) FROM sale_items WHERE product_id <> 'p-mc'"_s), 0);
    // Ten pieces were entered, one is sold, and two are sold and returned: 10 - 1 - 2 + 2 = 9.
    EXPECT_DOUBLE_EQ(stock(u"p-mc"_s), 9);
}

// The refund of a sale puts its goods back and gives the money back, whatever the stock: below zero (negative stock
// off) it rises towards zero; past the largest quantity (written before it held) it stays, and the goods that
// stayed out are noted on the product.
TEST_F(HolvanoData, ARefundIsNeverRefusedByTheStock)
{
    const auto notes = [this] {
        return count(u"SELECT count(*) FROM audit_logs WHERE field_name = 'stock' AND entity_id = 'p2'"_s);
    };
    // Each pass sells four p2 and refunds them. From -3 the stock goes to -7 and back to -3, with
    // no note. From 1200000 it falls to 1199996 and stays there, since the return would pass the
    // largest quantity, and one note is written.
    for (const auto& [before, after, noted] : {std::tuple {-3.0, -3.0, 0}, std::tuple {1.2e6, 1.2e6 - 4, 1}}) {
        // The stock is written by SQL to reach values outside the normal range. The upsert is
        // needed because the second pass finds the row already there.
        onDbVoid([before](Repositories& r) {
            r.database().connection().execute(
                u"INSERT INTO product_stock (id, product_id, quantity) VALUES"
                " ('s-p2', 'p2', ?1) ON CONFLICT (product_id) DO UPDATE SET quantity = ?1"_s,
                {before});
        });
        // Notes from the earlier pass remain in the table, so only the difference counts.
        const qint64 notesBefore = notes();
        // Formatting without decimals or exponent gives b-3 and b1200000, so each pass has its own
        // batch and sale.
        const QString batch = u"b"_s + QString::number(before, 'f', 0);
        const QString sale = u"hv"_s + QString::number(before, 'f', 0);
        ASSERT_EQ(upload(payload(batch, paidWith(uR"("id":")"_s + sale + uR"(","refunded":true)"_s))).error(),
                  QString());
        ASSERT_EQ(apply(batch), std::nullopt);
        // The sale is cancelled in both passes, even where its goods could not go back into stock.
        EXPECT_EQ(count(u"SELECT count(*) FROM sales WHERE status = 'cancelled' AND id = '"_s + sale + u"'"_s), 1);
        EXPECT_DOUBLE_EQ(stock(u"p2"_s), after);
        EXPECT_EQ(notes() - notesBefore, noted);
    }
}

// A covered payment is stored as the till stores it: the cash part in the drawer, the card part on the card.
TEST_F(HolvanoData, ACoveredPaymentIsStoredPartByPart)
{
    // The mixed sale offers 7000 in cash and 4000 by card for a total of 10000, which is 1000 too
    // much; the cash sale receives 20000.
    const QString sales = u"["_s
        + paidSale(uR"("id":"mixta","paymentType":"mixed","cashAmountCents":7000,"cardAmountCents":4000)"_s)
        + u","_s + paidSale(uR"("id":"efectivo","paymentType":"cash","receivedCents":20000)"_s) + u"]"_s;
    ASSERT_TRUE(upload(payload(u"b1"_s, sales)).ok());
    ASSERT_EQ(apply(u"b1"_s), std::nullopt);
    const auto amounts = [this](const QString& id) {
        return onDb([id](Repositories& r) {
            // Packs the four columns into one text so that one comparison covers them; -1 stands
            // for NULL, which keeps an unset part distinct from zero.
            return r.database()
                .connection()
                .scalar(u"SELECT printf('%d/%d/%d/%d', ifnull(cash_amount_cents, -1), ifnull(card_amount_cents, -1), "
                        "ifnull(tendered_cents, -1), ifnull(change_cents, -1)) FROM sales WHERE id = ?"_s,
                        {id})
                ->toText();
        });
    };
    // The excess is returned from the cash: 7000 tendered less 1000 in change leaves 6000, and the
    // card part stays at 4000.
    EXPECT_EQ(amounts(u"mixta"_s), u"6000/4000/7000/1000");
    // Only the 10000 that pays for the sale counts as cash, and the card part stays unset instead
    // of zero.
    EXPECT_EQ(amounts(u"efectivo"_s), u"10000/-1/20000/10000");
}

// Amounts a hair off a whole piece were stored as sent, leaving lines of 0.9999999 of a soda.
TEST_F(HolvanoData, NearWholePiecesAreStoredWhole)
{
    // The quantities miss 1 and 3 by one ten-millionth, and the declared totals are those of whole
    // pieces: 2500 and 7500.
    const QString sales = uR"([{"id":"a","userId":"cajero","items":[{"productId":"p2","quantity":0.9999999,)"
                          uR"("unitPriceCents":2500}],"totalCents":2500},)"
                          uR"({"id":"b","userId":"cajero","items":[{"productId":"p2","quantity":3.0000001,)"
                          uR"("unitPriceCents":2500}],"totalCents":7500}])"_s;
    ASSERT_TRUE(upload(payload(u"b1"_s, sales)).ok());
    ASSERT_EQ(apply(u"b1"_s), std::nullopt);
    // The comparison is exact, so a leftover fraction would drop the line from this count; the
    // next check shows there are no other lines.
    EXPECT_EQ(count(u"SELECT count(*) FROM sale_items WHERE quantity IN (1.0, 3.0)"_s), 2);
    EXPECT_EQ(count(u"SELECT count(*) FROM sale_items"_s), 2);
}

// Only one copy of a sale can ever be integrated: the others are refused at upload, by the sale's id.
TEST_F(HolvanoData, ASaleAlreadyPendingOrStoredIsRefusedAtUploadByName)
{
    // The same sale goes into batches with different ids, so the repeated batch id cannot be what
    // refuses it.
    const QString same = paidWith(uR"("id":"hv-same-1")"_s);
    ASSERT_TRUE(upload(payload(u"hv-a"_s, same)).ok());
    // While the first copy is pending, the message names the batch that holds it; once integrated,
    // it says the sale is already registered.
    EXPECT_EQ(upload(payload(u"hv-b"_s, same)).error(), u"La venta hv-same-1 ya viene en el lote hv-a, pendiente de integrar.");
    ASSERT_EQ(apply(u"hv-a"_s), std::nullopt);
    EXPECT_EQ(upload(payload(u"hv-b"_s, same)).error(), u"La venta hv-same-1 ya está registrada en este POS.");
    // A repeat inside a single batch is caught too, with no earlier batch involved.
    const QString twice = u"["_s + paidSale(uR"("id":"hv-2")"_s) + u","_s
        + paidSale(uR"("id":"hv-2")"_s) + u"]"_s;
    EXPECT_EQ(upload(payload(u"hv-c"_s, twice)).error(), u"La venta hv-2 viene dos veces en el lote.");
    EXPECT_EQ(stored(u"hv-b"_s), std::nullopt);
    EXPECT_EQ(stored(u"hv-c"_s), std::nullopt);
    EXPECT_EQ(count(u"SELECT count(*) FROM sales"_s), 1);
    // Closing works only because the refused copies left nothing pending.
    EXPECT_NO_THROW(
        onDbVoid([this](Repositories& r) { r.cashRegisters().close(shift, 0, std::nullopt, u"cajero"_s); }));
}

// A batch stored before uploads were judged this way says why in Spanish, and the operator can reject it.
TEST_F(HolvanoData, AStoredBatchRepeatingAnIntegratedSaleIsRefusedInSpanishAndCanBeRejected)
{
    // The sales need different ids here, since the upload would refuse a repeated one.
    ASSERT_TRUE(upload(payload(u"hv-a"_s, paidWith(uR"("id":"hv-same-1")"_s))).ok());
    ASSERT_TRUE(upload(payload(u"hv-b"_s, paidWith(uR"("id":"hv-otra")"_s))).ok());
    // Editing the stored text makes the second batch repeat the first one's sale. The first does
    // not contain the replaced id, so it stays as it was.
    onDbVoid([](Repositories& r) {
        r.database().connection().execute(
            u"UPDATE holvano_batches SET payload_json = replace(payload_json, 'hv-otra', 'hv-same-1')"_s);
    });
    ASSERT_EQ(apply(u"hv-a"_s), std::nullopt);
    EXPECT_EQ(apply(u"hv-b"_s), u"La venta hv-same-1 ya está registrada en este POS.");
    // A refused integration leaves the batch pending, so the operator can still decide what to do
    // with it.
    EXPECT_EQ(stored(u"hv-b"_s)->status, u"pending");

    // Any other key or check the database refuses reads in Spanish as well.
    onDbVoid([](Repositories& r) {
        // Gives the sale a free id again, so the check for repeated sales passes and the failure
        // comes from the database itself. There is no WHERE clause, so the payload of the applied
        // batch is rewritten as well.
        r.database().connection().execute(
            u"UPDATE holvano_batches SET payload_json = replace(payload_json, 'hv-same-1', 'hv-otra')"_s);
        // A temporary trigger belongs to one connection, so it is created on the worker's, where
        // integration runs. It aborts the insert with the text SQLite uses for a duplicate key.
        r.database().connection().execute(u"CREATE TEMP TRIGGER refuse_sale BEFORE INSERT ON sales "
                                          "BEGIN SELECT RAISE(ABORT, 'UNIQUE constraint failed: sales.id'); END"_s);
    });
    EXPECT_EQ(apply(u"hv-b"_s), u"El lote trae un dato que ya está registrado en este POS; no se integró nada.");
    // Removed so that later work on this connection does not meet the trigger.
    onDbVoid([](Repositories& r) { r.database().connection().execute(u"DROP TRIGGER temp.refuse_sale"_s); });
    EXPECT_EQ(stored(u"hv-b"_s)->status, u"pending");

    // rejectBatch is not told who is acting, so the runner has to be given a provider; onDb and
    // onDbVoid name their party themselves.
    runner.setActingProvider([] { return ActingParty {u"duena"_s, u"KV-HOST"_s}; });
    service.holvano().rejectBatch(u"hv-b"_s).future().waitForFinished();
    // Rejection alone is enough to free the shift; the batch was never integrated.
    EXPECT_NO_THROW(
        onDbVoid([this](Repositories& r) { r.cashRegisters().close(shift, 0, std::nullopt, u"cajero"_s); }));
}

// A batch stored before the upload judged its payments this way is still refused when integrated.
TEST_F(HolvanoData, AStoredZeroPaymentIsRefusedAtIntegration)
{
    // The payment is valid when uploaded, because a zero would be refused at that point.
    ASSERT_TRUE(
        upload(payload(u"b1"_s, okSale, uR"([{"userId":"cajero","type":"cash_out","amountCents":100}])"_s)).ok());
    // The pattern matches only if the payload is stored as compact JSON, with no space after the
    // colon. Otherwise nothing would change and the integration below would succeed.
    onDbVoid([](Repositories& r) {
        r.database().connection().execute(
            u"UPDATE holvano_batches SET payload_json = replace(payload_json, '\"amountCents\":100', '\"amountCents\":0')"_s);
    });
    EXPECT_EQ(apply(u"b1"_s), u"Pago a proveedor inválido");
    EXPECT_EQ(stored(u"b1"_s)->status, u"pending");
    // The refusal concerns a payment, yet the valid sale of the same batch does not get through by
    // itself: the batch remains pending.
    EXPECT_EQ(count(u"SELECT count(*) FROM cash_movements"_s), 0);
}

TEST_F(HolvanoData, AReopenedShiftNoLongerTakesTheBatch)
{
    ASSERT_TRUE(upload(payload(u"b1"_s, okSale)).ok());
    // A pending batch blocks the close, and the exception thrown on the worker comes out when its
    // future is waited for.
    EXPECT_THROW(onDbVoid([this](Repositories& r) { r.cashRegisters().close(shift, 0, std::nullopt, u"cajero"_s); }),
                 StateError);
    // A status other than pending lets the shift close; restoring it afterwards produces a pending
    // batch whose shift is already closed, a state the normal path prevents.
    onDbVoid([this](Repositories& r) {
        r.database().connection().execute(u"UPDATE holvano_batches SET status = 'parked'"_s);
        r.cashRegisters().close(shift, 0, std::nullopt, u"cajero"_s);
        r.database().connection().execute(u"UPDATE holvano_batches SET status = 'pending'"_s);
    });
    // The same cashier now has an open shift again, but a new one. The batch stays tied to the
    // shift it was uploaded under, so it is still refused.
    openShift(u"cajero"_s);
    EXPECT_EQ(apply(u"b1"_s), u"El turno del cajero debe seguir abierto en la caja principal");
    EXPECT_EQ(stored(u"b1"_s)->status, u"pending");
}

TEST_F(HolvanoData, ARejectedBatchUnblocksTheCloseAndIsNeverTakenAgain)
{
    // Supplies the party that rejects the batch; the audit row checked below must carry this user
    // and device.
    runner.setActingProvider([] { return ActingParty {u"duena"_s, u"KV-HOST"_s}; });
    const KorvelJsonObject body = payload(u"b1"_s, okSale);
    ASSERT_TRUE(upload(body).ok());
    // Taken after the upload, so the difference covers the rejection.
    const int before = service.holvano().changeCount();
    EXPECT_THROW(onDbVoid([this](Repositories& r) { r.cashRegisters().close(shift, 0, std::nullopt, u"cajero"_s); }),
                 StateError);

    service.holvano().rejectBatch(u"b1"_s).future().waitForFinished();
    EXPECT_EQ(stored(u"b1"_s)->status, u"rejected");
    // One rejection advances the counter by exactly one.
    EXPECT_EQ(service.holvano().changeCount(), before + 1);
    // The rejection leaves a single audit row with the old and new status, the reason, the user
    // and the device.
    EXPECT_EQ(count(u"SELECT count(*) FROM audit_logs WHERE entity_type = 'holvano_batch' AND entity_id = 'b1' "
                    "AND field_name = 'status' AND old_value = 'pending' AND new_value = 'rejected' "
                    "AND reason = 'Lote de Holvane rechazado' AND user_id = 'duena' AND device_id = 'KV-HOST'"_s),
              1);
    // The rejected batch keeps its row, so even an identical upload is recognised and refused;
    // integrating it gives the same message.
    EXPECT_EQ(upload(body).error(), u"El lote fue rechazado en la caja principal.");
    EXPECT_EQ(apply(u"b1"_s), u"El lote fue rechazado en la caja principal.");
    EXPECT_NO_THROW(
        onDbVoid([this](Repositories& r) { r.cashRegisters().close(shift, 0, std::nullopt, u"cajero"_s); }));
}

} // namespace
