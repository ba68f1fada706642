/*
 * Checks who may log in on a remote register, how long the session lasts and what the register is
 * told about its shift. RemoteLogin runs one login per LoginCase; the other tests use the fixture
 * directly and follow sequences of logins, logouts and clock moves. A token, the register it was
 * issued to and the time of login decide together whether a session request is served, and
 * connectedCount is read along the way to see which sessions the host still holds.
 */
#include "remote_register_fixture.h"

#include "support/case_name.h"

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

// The same answer for a wrong PIN, an unknown user and an inactive one, so it does not tell which
// it was.
const QString wrongPin = u"Usuario o PIN incorrecto"_s;
// Also the answer to another register's token and to one replaced by a newer login, not just to
// one that ran out.
const QString expired = u"La sesión venció. Inicia sesión nuevamente."_s;

/** One login: what the database holds first, what is sent, and what comes back. */
struct LoginCase
{
    const char* name;
    std::function<void(RemoteRegisterTest&)> arrange;
    QString userId = u"ana"_s;
    QString pin = u"1111"_s;
    QString registerName;
    /** Empty for a login that succeeds. */
    QString error;
    // The name given when the register sends none or only blanks.
    QString expectedName = u"Caja conectada"_s;
};

class RemoteLogin : public RemoteRegisterTest, public ::testing::WithParamInterface<LoginCase>
{
};

TEST_P(RemoteLogin, AnswersInOrder)
{
    const LoginCase& c = GetParam();
    if (c.arrange)
        c.arrange(*this);
    const LanCallResult result = login(r1, c.userId, c.pin, c.registerName);
    // Refusals also come back as HTTP 200, with the error inside the answer.
    ASSERT_EQ(result.http.status, 200);
    EXPECT_EQ(result.error(), c.error);
    if (!c.error.isEmpty()) {
        EXPECT_TRUE(result.data().isEmpty());
        EXPECT_EQ(service.registers().connectedCount(), 0);
        return;
    }
    EXPECT_EQ(result.data().value(u"registerName").text(), c.expectedName);
    EXPECT_EQ(result.data().value(u"deviceId").text(), r1);
    EXPECT_EQ(result.data().value(u"userName").text(), u"Nombre ana");
    EXPECT_EQ(service.registers().connectedRegisters(), (QList<ConnectedRegisterInfo> {{r1, c.expectedName}}));
    // The "login" audit row names the remote register, not the host.
    EXPECT_EQ(count(u"audit_logs"_s, u"entity_type = 'login' AND device_id = ?"_s, {r1}), 1);
}

// A name of 41 characters is cut to 40, and "  Caja mostrador " loses the blanks at both ends. The
// temporary PIN sent is the right one and is still refused. The two shift cases differ in whose
// shift is in the way: another cashier's on this register, or ana's own on the host.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteLogin,
    ::testing::Values(
        LoginCase {"plain", {}},
        LoginCase {"nameOf41CharactersIsCut", {}, u"ana"_s, u"1111"_s, QString(41, u'x'), {}, QString(40, u'x')},
        LoginCase {"blankNameIsTheDefault", {}, u"ana"_s, u"1111"_s, u"   "_s},
        LoginCase {"namedRegister", {}, u"ana"_s, u"1111"_s, u"  Caja mostrador "_s, {}, u"Caja mostrador"_s},
        LoginCase {"wrongPin", {}, u"ana"_s, u"9999"_s, {}, wrongPin},
        LoginCase {"unknownUser", {}, u"nadie"_s, u"1111"_s, {}, wrongPin},
        LoginCase {"inactiveUser",
                   [](RemoteRegisterTest& rig) { rig.sql(u"UPDATE users SET active = 0 WHERE id = 'ana'"_s); },
                   u"ana"_s, u"1111"_s, {}, wrongPin},
        LoginCase {"temporaryPin",
                   [](RemoteRegisterTest& rig) { rig.addUser(u"ceci"_s, u"cashier"_s, u"3333"_s, true); }, u"ceci"_s,
                   u"3333"_s, {}, u"Cambia el PIN temporal desde Korvel POS antes de conectarte."_s},
        LoginCase {"anotherCashiersShiftHere",
                   [](RemoteRegisterTest& rig) { rig.openShift(rig.r1, u"beto"_s); }, u"ana"_s, u"1111"_s, {},
                   u"Esta caja tiene un turno abierto de Nombre beto. Pide que esa persona entre de nuevo, o haz "
                   u"Cambio de turno desde el equipo principal."_s},
        LoginCase {"ownShiftOnTheHost",
                   [](RemoteRegisterTest& rig) { rig.openShift(rig.hostDevice, u"ana"_s); }, u"ana"_s, u"1111"_s, {},
                   u"Tienes un turno abierto en la caja principal. Ciérralo ahí antes de entrar en esta caja."_s}),
    CaseName());

TEST_F(RemoteRegisterTest, EmptyDeviceIdIsRefusedBeforeTheThrottle)
{
    // Passed straight to handle with an empty device id. Six tries are one more than the five that
    // block a user, so the login that follows would fail if they had been counted.
    KorvelLanRequest request {u"r-1"_s, u"login"_s, u"register"_s, {{u"userId"_s, u"ana"_s}, {u"pin"_s, u"9999"_s}}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(service.registers().handle({}, request).error, u"La caja no tiene identidad.");
    EXPECT_TRUE(login(r1).ok());
}

TEST_F(RemoteRegisterTest, FiveWrongPinsBlockTheUserOnEveryRegisterForFiveMinutes)
{
    // The tries alternate, three on r1 and two on r2, so neither register reaches five alone: the
    // count follows the user.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(login(i % 2 == 0 ? r1 : r2, u"ana"_s, u"9999"_s).error(), wrongPin);
    // The right PIN is refused as well while the block lasts; beto, on r1, is not affected.
    EXPECT_EQ(login(r2).error(), u"Demasiados intentos. Espera 5 minutos.");
    EXPECT_EQ(login(r1, u"beto"_s, u"2222"_s).error(), QString());
    // One second past the 300 of the block.
    now = now.addSecs(301);
    EXPECT_TRUE(login(r2).ok());
}

TEST_F(RemoteRegisterTest, OwnShiftFollowsTheUserUnlessItsRegisterIsConnected)
{
    ASSERT_TRUE(login(r2, u"ana"_s, u"1111"_s, u"Caja 2"_s).ok());
    ASSERT_TRUE(act(r2, u"openRegister"_s).ok());
    // Refused because r2 is still connected, and the text uses the name r2 gave at login.
    EXPECT_EQ(login(r1).error(),
              u"Tienes un turno abierto en Caja 2. Ciérralo ahí antes de entrar en esta caja.");

    // Logging out leaves the shift open but frees it: the next login moves the same shift to r1,
    // so none is left under r2.
    ASSERT_TRUE(act(r2, u"logout"_s).ok());
    EXPECT_EQ(service.registers().connectedCount(), 0);
    ASSERT_TRUE(login(r1).ok());
    EXPECT_EQ(count(u"cash_registers"_s, u"closed_at IS NULL AND device_id = ?"_s, {r1}), 1);
    EXPECT_EQ(count(u"cash_registers"_s, u"device_id = ?"_s, {r2}), 0);
}

TEST_F(RemoteRegisterTest, ASessionBelongsToOneLoginOfOneRegister)
{
    ASSERT_TRUE(login(r1).ok());
    const QString first = tokens.value(r1);
    ASSERT_TRUE(login(r2, u"beto"_s, u"2222"_s).ok());

    // Another register's token does not open this register's session.
    EXPECT_EQ(send(r2, u"state"_s, {{u"token"_s, first}}).error(), expired);
    EXPECT_TRUE(act(r1, u"state"_s).ok());

    // A second login of the same register ends the first.
    ASSERT_TRUE(login(r1).ok());
    EXPECT_EQ(send(r1, u"state"_s, {{u"token"_s, first}}).error(), expired);
    EXPECT_TRUE(act(r1, u"state"_s).ok());
    EXPECT_EQ(service.registers().connectedCount(), 2);
}

TEST_F(RemoteRegisterTest, SessionEndsTwelveHoursAfterLoginHoweverBusy)
{
    ASSERT_TRUE(login(r1).ok());
    // 43,200 seconds are exactly 12 hours and still count. The request served then does not extend
    // the session, so one second later it is over.
    now = now.addSecs(43'200);
    EXPECT_TRUE(act(r1, u"state"_s).ok());
    now = now.addSecs(1);
    EXPECT_EQ(act(r1, u"state"_s).error(), expired);
    EXPECT_EQ(service.registers().connectedCount(), 0);
    EXPECT_EQ(service.registers().liveRegisterName(r1), std::nullopt);
    // The host has a name to answer with even though it holds no session.
    EXPECT_EQ(service.registers().liveRegisterName(hostDevice), u"la caja principal");
}

TEST_F(RemoteRegisterTest, ListUsersNeedsNoSession)
{
    const LanCallResult result = send(r1, u"listUsers"_s);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(toCompactJson(result.data()),
              uR"({"users":[{"id":"ana","name":"Nombre ana","role":"cashier"},)"
              uR"({"id":"beto","name":"Nombre beto","role":"cashier"}],"connectedRegisters":0})");
}

TEST_F(RemoteRegisterTest, StateWithoutAndWithShifts)
{
    ASSERT_TRUE(login(r1).ok());
    LanCallResult state = act(r1, u"state"_s);
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(toCompactJson(state.data()),
              uR"({"userName":"Nombre ana","cashCountMode":"simple","exchangeRateMillis":null,"register":null,)"
              uR"("lastClosed":null,"clients":[]})");

    // The rate is answered in thousandths: 17.255 becomes 17255.
    service.registers().setPricing({17.255, {}});
    const QString shiftId = act(r1, u"openRegister"_s, {{u"initialAmountCents"_s, 50000}})
                                .data()
                                .value(u"registerId")
                                .text();
    // Already open: the amount sent is ignored.
    EXPECT_EQ(act(r1, u"openRegister"_s, {{u"initialAmountCents"_s, 1}}).data().value(u"registerId").text(), shiftId);
    state = act(r1, u"state"_s);
    EXPECT_EQ(state.data().value(u"exchangeRateMillis").text(), u"17255");
    // Nothing has been sold, so the cash expected is the opening 50000, not the 1 sent by the
    // second openRegister.
    EXPECT_EQ(toCompactJson(state.data().value(u"register")),
              uR"({"id":")" + shiftId + uR"(","openedAt":"2026-03-01T09:30:00.000","initialAmountCents":50000,)"
                  uR"("expectedCashCents":50000})");

    // A shift closed without a count answers 0 for its amounts.
    sql(u"UPDATE cash_registers SET closed_at = opened_at, status = 'closed' WHERE id = ?"_s, {shiftId});
    state = act(r1, u"state"_s);
    // Once closed, the same shift moves from register to lastClosed.
    EXPECT_TRUE(state.data().value(u"register").isNull());
    EXPECT_EQ(toCompactJson(state.data().value(u"lastClosed")),
              uR"({"id":")" + shiftId + uR"(","closedAt":"2026-03-01T09:30:00.000","expectedCashCents":0,)"
                  uR"("countedCashCents":0,"differenceCents":0,"countBreakdownJson":null})");
}

TEST_F(RemoteRegisterTest, NegativeFloatOpensNothing)
{
    ASSERT_TRUE(login(r1).ok());
    EXPECT_EQ(act(r1, u"openRegister"_s, {{u"initialAmountCents"_s, -1}}).error(), u"El fondo no puede ser negativo.");
    EXPECT_EQ(count(u"cash_registers"_s), 0);
}

TEST_F(RemoteRegisterTest, UnknownActionsAndMalformedValues)
{
    ASSERT_TRUE(login(r1).ok());
    // Action names are case sensitive: "login" exists, "Login" does not.
    EXPECT_EQ(act(r1, u"Login"_s).error(), u"Acción de caja desconocida");
    // A text where a number belongs is a malformed request, not a refusal to show.
    EXPECT_EQ(act(r1, u"openRegister"_s, {{u"initialAmountCents"_s, u"100"_s}}).error(),
              u"No se pudo procesar la solicitud.");
    EXPECT_EQ(count(u"cash_registers"_s), 0);
}

} // namespace
