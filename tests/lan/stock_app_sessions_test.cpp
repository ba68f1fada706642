/*
 * Runs stock-app requests from approved phones against the LAN service and checks which ones a
 * login session lets through. The parameterised test runs a scenario on a fresh fixture, keeps
 * only the last reply and compares its error text with the expected one. Scenarios pass tokens
 * from one call to the next and move the fixture's clock to reach expiry and throttle limits. Two
 * further tests check what a successful login returns and publishes, and which users and devices
 * the user list admits.
 */
#include "lan/companion_lan_fixture.h"
#include "support/case_name.h"
#include "support/event_loop.h"

#include <functional>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

// At namespace scope, so the case lambdas below can use the ids without capturing anything.
const QString phoneA = QString::fromUtf16(CompanionLanFixture::PhoneA);
const QString phoneB = QString::fromUtf16(CompanionLanFixture::PhoneB);

/** Phones approved, and users for every permission shape the stock app meets. */
class StockAppSessions : public ::testing::Test, public CompanionLanFixture
{
public:
    // GoogleTest builds a new fixture object for each test, so every scenario starts from these
    // approvals and users.
    StockAppSessions()
    {
        approve(phoneA, u"korvel_inventory"_s, u"inventory"_s);
        approve(phoneB, u"korvel_inventory"_s, u"inventory"_s);
        // cajero can look up products. ventas can log in but is refused a lookup, which separates
        // a valid session from a sufficient permission.
        addUser(u"cajero"_s, u"cashier"_s, uR"(["inventory_app","inventory_app_receive"])"_s);
        addUser(u"ventas"_s, u"cashier"_s, uR"(["inventory_app_daily_sales"])"_s);
        addUser(u"duena"_s, u"owner"_s, u"[]"_s);
        // A bare word where the other users have a JSON array, so the permission text does not
        // parse.
        addUser(u"roto"_s, u"cashier"_s, u"inventory_app"_s);
        // The hash is of the same 1234 that loginResult() sends by default, so the prefix alone
        // sets this user's PIN apart from an ordinary one.
        addUser(u"temporal"_s, u"cashier"_s, uR"(["inventory_app"])"_s,
                PinHash::temporaryPrefix.toString() + PinHash::legacyHash(u"1234"_s));
    }

    // The product code is fixed because callers only care whether the token gets past the session
    // and permission checks.
    LanCallResult find(const QString& deviceId, const QString& token)
    {
        return stockApp(deviceId, u"findProduct"_s, {{u"token"_s, token}, {u"code"_s, u"X"_s}});
    }

    // Returns the whole reply, so refusals can be examined; scenarios that only need a token use
    // login() instead.
    LanCallResult loginResult(const QString& deviceId, const QString& userId, const QString& pin = u"1234"_s)
    {
        return stockApp(deviceId, u"login"_s, {{u"userId"_s, userId}, {u"pin"_s, pin}});
    }
};

/** A scenario that ends in one reply, and the error that reply must carry (empty: it succeeds). */
struct SessionCase
{
    const char* name;
    // Takes the fixture by reference so one scenario can make several calls against the same
    // service and clock. Replies before the returned one are not checked.
    std::function<LanCallResult(StockAppSessions&)> run;
    QString error;
};

// Adds WithParamInterface rather than deriving from TestWithParam, which would bring in a second
// ::testing::Test base.
class StockAppSessionRules : public StockAppSessions, public ::testing::WithParamInterface<SessionCase>
{
};

TEST_P(StockAppSessionRules, AnswerAsTheSessionAllows)
{
    const LanCallResult result = GetParam().run(*this);
    // Refusals also arrive with HTTP status 200; the outcome is in the reply body.
    ASSERT_EQ(result.http.status, 200);
    EXPECT_EQ(result.error(), GetParam().error) << qPrintable(toCompactJson(result.response));
    // Checked apart from the text, so a reply that failed without giving an error cannot pass as a
    // success.
    EXPECT_EQ(result.ok(), GetParam().error.isEmpty());
}

// Compared as exact text, so a change of wording in the service must be repeated here. An unknown
// user, a wrong PIN and unreadable permissions share one login message.
const QString invalid = u"Sesión inválida o expirada"_s;
const QString denied = u"No tienes permiso para esta función"_s;
const QString wrongLogin = u"Usuario o PIN incorrecto"_s;
const QString throttled = u"Demasiados intentos. Espera 5 minutos."_s;

// The failures always come from phoneA; the caller picks the phone and PIN of the sixth attempt.
// From phoneA even 1234 is throttled, while from phoneB 9999 still gets the ordinary wrong-login
// reply.
LanCallResult afterFiveWrongPins(StockAppSessions& f, const QString& nextDevice, const QString& nextPin)
{
    for (int i = 0; i < 5; ++i)
        f.loginResult(phoneA, u"cajero"_s, u"9999"_s);
    return f.loginResult(nextDevice, u"cajero"_s, nextPin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StockAppSessionRules,
    ::testing::Values(
        SessionCase {"noToken",
                     [](StockAppSessions& f) {
                         return f.stockApp(phoneA, u"findProduct"_s, {{u"code"_s, u"X"_s}});
                     },
                     invalid},
        SessionCase {"exactlyEightHours",
                     [](StockAppSessions& f) {
                         const QString token = f.login(phoneA, u"cajero"_s);
                         // 8 × 3600 = 28,800 seconds: a session is still valid at the limit
                         // itself.
                         f.advance(28'800);
                         return f.find(phoneA, token);
                     },
                     {}},
        SessionCase {"eightHoursAndOneSecond",
                     [](StockAppSessions& f) {
                         const QString token = f.login(phoneA, u"cajero"_s);
                         f.advance(28'000);
                         f.find(phoneA, token); // busy all along: the end does not move
                         // 28,000 + 801 = 28,801, one second too late. If the lookup had renewed
                         // the session, only 801 seconds would have counted and the token would
                         // still work.
                         f.advance(801);
                         return f.find(phoneA, token);
                     },
                     invalid},
        SessionCase {"secondUserOnThePhoneEndsTheFirst",
                     [](StockAppSessions& f) {
                         const QString first = f.login(phoneA, u"cajero"_s);
                         // A different user on the same phone; the first token stops working long
                         // before its eight hours.
                         f.login(phoneA, u"duena"_s);
                         return f.find(phoneA, first);
                     },
                     invalid},
        SessionCase {"twoPhonesKeepTwoSessions",
                     [](StockAppSessions& f) {
                         const QString first = f.login(phoneA, u"cajero"_s);
                         // The same user on a second phone leaves the first session alone, so
                         // replacement goes by phone and not by user.
                         f.login(phoneB, u"cajero"_s);
                         return f.find(phoneA, first);
                     },
                     {}},
        SessionCase {"tokenOfAnotherPhone",
                     [](StockAppSessions& f) { return f.find(phoneB, f.login(phoneA, u"cajero"_s)); }, invalid},
        SessionCase {"dailySalesOnlyCannotLookUp",
                     [](StockAppSessions& f) { return f.find(phoneA, f.login(phoneA, u"ventas"_s)); }, denied},
        SessionCase {"ownerWithEmptyListPassesEveryKey",
                     [](StockAppSessions& f) {
                         return f.stockApp(phoneA, u"downloadCatalog"_s, {{u"token"_s, f.login(phoneA, u"duena"_s)}});
                     },
                     {}},
        SessionCase {"brokenPermissionJsonGrantsNothing",
                     [](StockAppSessions& f) { return f.loginResult(phoneA, u"roto"_s); }, wrongLogin},
        SessionCase {"sixthAttemptIsThrottledEvenWithTheRightPin",
                     [](StockAppSessions& f) { return afterFiveWrongPins(f, phoneA, u"1234"_s); }, throttled},
        SessionCase {"throttleIsPerPhone", [](StockAppSessions& f) { return afterFiveWrongPins(f, phoneB, u"9999"_s); },
                     wrongLogin},
        SessionCase {"throttleEndsAfterFiveMinutes",
                     [](StockAppSessions& f) {
                         afterFiveWrongPins(f, phoneA, u"9999"_s);
                         // One second past the five minutes (300 + 1), after which the right PIN
                         // works again.
                         f.advance(301);
                         return f.loginResult(phoneA, u"cajero"_s);
                     },
                     {}},
        SessionCase {"temporaryPinGivesNoSession",
                     [](StockAppSessions& f) { return f.loginResult(phoneA, u"temporal"_s); },
                     u"Cambia el PIN temporal desde Korvel POS antes de conectarte."_s},
        SessionCase {"temporaryPinTypedWrong",
                     [](StockAppSessions& f) { return f.loginResult(phoneA, u"temporal"_s, u"4321"_s); }, wrongLogin},
        SessionCase {"unknownUser", [](StockAppSessions& f) { return f.loginResult(phoneA, u"nadie"_s); }, wrongLogin},
        SessionCase {"loginAsTheSupplierApp",
                     [](StockAppSessions& f) {
                         // The user and PIN are valid, so the refusal comes from the calling app:
                         // login gets the same reply as an action that does not exist.
                         return f.call({u"korvel_distribution"_s,
                                        {},
                                        f.settings.distributionSecret,
                                        u"login"_s,
                                        u"distribution"_s,
                                        {{u"userId"_s, u"cajero"_s}, {u"pin"_s, u"1234"_s}}});
                     },
                     u"Acción desconocida"_s},
        SessionCase {"valueOfTheWrongJsonType",
                     [](StockAppSessions& f) {
                         // The token is good, so the error can only come from the array sent where
                         // a text code belongs.
                         return f.stockApp(phoneA, u"findProduct"_s,
                                           {{u"token"_s, f.login(phoneA, u"cajero"_s)},
                                            {u"code"_s, KorvelJsonArray {KorvelJsonValue(1)}}});
                     },
                     u"No se pudo procesar la solicitud."_s},
        SessionCase {"unknownAction", [](StockAppSessions& f) { return f.stockApp(phoneA, u"borrarTodo"_s); },
                     u"Acción desconocida"_s}),
    CaseName());

TEST_F(StockAppSessions, LoginAnswersFeaturesPricingAndPublishesTheSession)
{
    LanPricingSnapshot pricing;
    pricing.loaded = true;
    pricing.defaultMarginPercent = 35;
    // Must be set before the login, whose reply carries the pricing. The lambda holds its own copy
    // of the snapshot.
    service.setPricingSource([pricing] { return pricing; });
    QList<LanDeviceInfo> published;
    // Context object for the connection. Declared after the list, it is destroyed first and
    // disconnects the lambda before the list it writes to is gone.
    QObject receiver;
    QObject::connect(&service.stockApp(), &StockAppLanService::connectedDevicesChanged, &receiver,
                     [&](const QList<LanDeviceInfo>& devices) { published = devices; });

    const LanCallResult result = loginResult(phoneA, u"ventas"_s);
    ASSERT_TRUE(result.ok()) << qPrintable(result.error());
    EXPECT_EQ(result.data().value(u"userName").text(), u"Nombre ventas");
    // Compared as compact text, so key order counts as well as the values; only dailySales is on
    // for ventas.
    EXPECT_EQ(toCompactJson(result.data().value(u"features")),
              uR"({"audit":false,"receive":false,"warehouseOffline":false,"watchedCounts":false,"dailySales":true})"_s);
    EXPECT_EQ(
        toCompactJson(result.data().value(u"pricing")),
        uR"({"defaultMarginPercent":35.0,"method":"grossMargin","roundingEnabled":true,)"
        uR"("steppedMargin":{"enabled":false,"thresholdAmount":50.0,"marginBelowPercent":30.0,"marginAbovePercent":20.0}})"_s);

    // The signal may arrive after the reply. Asserting here also stops the test before
    // published[0] is read from an empty list.
    ASSERT_TRUE(waitUntil([&] { return published.size() == 1; }));
    EXPECT_EQ(published[0].userName, u"Nombre ventas");
    EXPECT_EQ(published[0].deviceName, u"Equipo 1");
    EXPECT_EQ(published[0].token, result.data().value(u"token").text());

    // Revoking the phone ends its sessions and republishes.
    service.revokeDevice(phoneA).waitForFinished();
    // The revocation has finished by now, so the service's list can be read directly without
    // waiting for a signal.
    EXPECT_TRUE(service.stockApp().connectedDevices().isEmpty());
}

TEST_F(StockAppSessions, ListsOnlyUsersWithStockAppAccessToApprovedPhones)
{
    // Sent without a token, since a phone needs the list before anyone has logged in.
    const LanCallResult users = stockApp(phoneA, u"listUsers"_s);
    ASSERT_TRUE(users.ok());
    QStringList ids;
    for (const KorvelJsonValue& user : users.data().value(u"users").toArray())
        ids << user.toObject().value(u"id").text();
    // Sorted so the check does not depend on reply order. roto is left out for its unreadable
    // permissions, while temporal is listed though its PIN gives no session yet.
    ids.sort();
    EXPECT_EQ(ids, (QStringList {u"cajero"_s, u"duena"_s, u"temporal"_s, u"ventas"_s}));

    approve(u"tablet-dddddddddddddd4"_s, u"korvel_holvano"_s, u"holvano"_s);
    LanCall foreign {u"korvel_holvano"_s, u"tablet-dddddddddddddd4"_s, keys.value(u"tablet-dddddddddddddd4"_s),
                     u"listHolvanoUsers"_s, u"holvano"_s};
    // Shows that this device and key are accepted for their own app, so the refusal below is not
    // caused by a bad key.
    EXPECT_TRUE(call(foreign).ok());
    // The Holvane tablet's key does not make it a stock-app phone.
    foreign.appId = u"korvel_inventory"_s;
    // App, capability and action all change together, leaving the device and its key as the only
    // mismatch.
    foreign.capability = u"inventory"_s;
    foreign.action = u"listUsers"_s;
    EXPECT_FALSE(call(foreign).ok());
}

} // namespace
