/*
 * Builds a running host with two paired registers for each test and offers two ways to reach it.
 * login, act and send go through LanTestClient and over the wire to the service, while sql,
 * scalar, count and the helpers that add rows go through onDb straight to the database, past the
 * service. login stores a register's token and act adds it to later requests, so a test logs in
 * before it calls act. The database rig and the service read the same now, so changing it moves
 * time for both.
 */
#pragma once

#include "core/constants/business_types.h"
#include "core/constants/module_set.h"
#include "database/korvel_database.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "korvel_lan_bridge/korvel_lan_protocol.h"
#include "korvel_register_shared/pin_hash.h"
#include "lan/inventory_lan_service.h"
#include "lan/lan_database_rig.h"
#include "lan/lan_settings.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/inventory_mobile_repository.h"
#include "repositories/repository_runner.h"
#include "support/lan_labels_for_tests.h"
#include "support/lan_test_client.h"
#include "support/temp_folder.h"

#include <QHash>
#include <QUuid>
#include <gtest/gtest.h>

namespace korvel::test {

/** A product written straight into the database. */
struct RemoteProduct
{
    qint64 priceCents = 1000;
    // Empty writes no stock row at all, which is not the same as a row with 0.
    std::optional<double> stock = 10;
    QString itemType = QStringLiteral("physical");
    QString unit = QStringLiteral("pieza");
    bool active = true;
    bool archived = false;
};

/**
 * The host with the remote-register policy on 127.0.0.1, two paired "vantrel" registers (KV-R1, KV-R2),
 * the cashiers "ana" (PIN 1111) and "beto" (PIN 2222), a business profile with the clients module and a
 * clock the test moves. Remote registers talk to it over the wire through LanTestClient.
 */
class RemoteRegisterTest : public ::testing::Test, public LanDatabaseRig
{
public:
    static inline const QString hostDevice = QStringLiteral("KV-HOST");
    static inline const QString r1 = QStringLiteral("KV-R1-000000000001");
    static inline const QString r2 = QStringLiteral("KV-R2-000000000002");
    static inline const QString appId = QStringLiteral("korvel_pos_register");

    /** Runs @p fn on the database worker and waits for its result. */
    template <typename Fn> auto onDb(Fn fn)
    {
        auto future = runner.runAs(ActingParty {QStringLiteral("ana"), hostDevice}, std::move(fn)).future();
        // QFuture<void> has no result(), so work that returns nothing is only waited for.
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&, Repositories&>>)
            future.waitForFinished();
        else
            return future.result();
    }

    // The clocks capture this and read now at every call, so a test moves time by assigning to it.
    // Users and the business profile are written before the service starts, and the client comes
    // last because it needs the port that boundPort reports after start.
    RemoteRegisterTest()
        : LanDatabaseRig([] { return QStringLiteral("5307"); }, Clock([this] { return now; }))
        , service(
              runner, hostDevice, [this] { return settings; },
              KorvelLanEndpoint {QHostAddress(QHostAddress::LocalHost), 0, 0}, Clock([this] { return now; }))
    {
        addUser(QStringLiteral("ana"), QStringLiteral("cashier"), QStringLiteral("1111"));
        addUser(QStringLiteral("beto"), QStringLiteral("cashier"), QStringLiteral("2222"));
        onDb([](Repositories& r) {
            r.businessProfile().completeOnboarding({ModuleKey::inventory, ModuleKey::clients, ModuleKey::multiRegister},
                                                   QStringLiteral("Abarrotes Lupita"), BusinessGiro::groceryStore);
        });
        service.start(false, false, true, false);
        pair(r1);
        pair(r2);
        client = std::make_unique<LanTestClient>(static_cast<quint16>(service.boundPort()), lanLabelsForTests());
    }

    ~RemoteRegisterTest() override
    {
        // The client goes first, so that it is no longer using the service when that stops.
        client.reset();
        service.stop();
    }

    void sql(const QString& statement, const SqlArgs& args = {})
    {
        onDb([statement, args](Repositories& r) { r.database().connection().execute(statement, args); });
    }

    // Answers the display text of the value, so numbers are compared as text; a query with no
    // value gives an invalid QVariant.
    QVariant scalar(const QString& statement, const SqlArgs& args = {})
    {
        return onDb([statement, args](Repositories& r) {
            const std::optional<SqlValue> value = r.database().connection().scalar(statement, args);
            return value ? QVariant(value->toDisplayString()) : QVariant();
        });
    }

    // table and where are pasted into the statement, and only args are bound. The default
    // condition 1 is true for every row.
    qint64 count(const QString& table, const QString& where = QStringLiteral("1"), const SqlArgs& args = {})
    {
        return scalar(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE ") + where, args)
            .toLongLong();
    }

    void addUser(const QString& id, const QString& role, const QString& pin, bool temporary = false)
    {
        // The prefix in front of the hash is what marks a PIN as temporary; the PIN itself is
        // hashed the same way.
        const QString hash = (temporary ? QStringLiteral("temporary:") : QString()) + PinHash::legacyHash(pin);
        onDb([=](Repositories& r) {
            UsersCompanion row = UsersCompanion::insert(id, QStringLiteral("Nombre ") + id, hash, role);
            r.database().connection().insert(UsersTable(), row);
        });
    }

    QString addProduct(const QString& name, const RemoteProduct& setup = {})
    {
        // Derived from the name, so two products in one test need different names: "Refresco"
        // becomes "p-Refresco".
        const QString id = QStringLiteral("p-") + name;
        onDb([=](Repositories& r) {
            ProductsCompanion row = ProductsCompanion::insert(id, QStringLiteral("INT-") + name, name, setup.priceCents);
            row.itemType = setup.itemType;
            row.unit = setup.unit;
            row.active = setup.active;
            row.archived = setup.archived;
            r.database().connection().insert(ProductsTable(), row);
            if (setup.stock)
                r.database().connection().execute(
                    QStringLiteral("INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, ?)"),
                    {QString(QStringLiteral("s-") + id), id, *setup.stock});
        });
        return id;
    }

    QString addClient(const QString& id, bool archived = false)
    {
        onDb([=](Repositories& r) {
            ClientsCompanion row = ClientsCompanion::insert(id, QStringLiteral("Cliente ") + id);
            row.archived = archived;
            r.database().connection().insert(ClientsTable(), row);
        });
        return id;
    }

    // Opens the shift through the repository, so it needs no login and can put one on the host or
    // for a user who is not connected.
    QString openShift(const QString& deviceId, const QString& userId, qint64 floatCents = 0)
    {
        return onDb([=](Repositories& r) { return r.cashRegisters().open(deviceId, floatCents, userId).id; });
    }

    /** Pairs a remote register the way the devices screen does and keeps its device key. */
    void pair(const QString& deviceId)
    {
        const QString publicKey = crypto::base64Encode(crypto::x25519GenerateKeyPair()->publicKey);
        const KorvelLanLabels labels = lanLabelsForTests();
        // The request has to come before the approval, and the key is read after it. The
        // fingerprint is built from the same app, device and public key as the request, and the
        // key is looked up under the same "vantrel".
        deviceKeys[deviceId] = onDb([=](Repositories& r) {
            InventoryMobileRepository& devices = r.inventoryMobile();
            devices.requestIdOnlyDevice(appId, deviceId, QStringLiteral("vantrel"), QStringLiteral("Caja"), publicKey);
            devices.approve(labels, deviceId, QStringLiteral("Caja"),
                            korvelLanPairingFingerprint(labels, appId, deviceId, publicKey));
            return *devices.deviceKey(deviceId, QStringLiteral("vantrel"));
        });
    }

    /** One request of a paired register, sent over the wire. */
    LanCallResult send(const QString& deviceId, const QString& action, const KorvelJsonObject& payload = {})
    {
        LanCall call {appId, deviceId, deviceKeys.value(deviceId), action, QStringLiteral("register")};
        call.payload = payload;
        // The host checks the request's time against its own clock, which the test moves.
        call.timestamp = QString::number(now.toMSecsSinceEpoch());
        return client->call(call);
    }

    /** A request with the register's current token added. */
    LanCallResult act(const QString& deviceId, const QString& action, KorvelJsonObject payload = {})
    {
        // payload is a copy, so the caller's object is not changed. Before a login the token is an
        // empty string; a test that needs some other token calls send.
        payload.insert(QStringLiteral("token"), tokens.value(deviceId));
        return send(deviceId, action, payload);
    }

    LanCallResult login(const QString& deviceId, const QString& userId = QStringLiteral("ana"),
                        const QString& pin = QStringLiteral("1111"), const QString& registerName = QString())
    {
        KorvelJsonObject payload {{QStringLiteral("userId"), userId}, {QStringLiteral("pin"), pin}};
        // A null name leaves the field out, while a blank one such as "   " is sent, so a test can
        // tell the two apart.
        if (!registerName.isNull())
            payload.insert(QStringLiteral("registerName"), registerName);
        const LanCallResult result = send(deviceId, QStringLiteral("login"), payload);
        // A refused login leaves the earlier token in place.
        if (result.ok())
            tokens[deviceId] = result.data().value(u"token").text();
        return result;
    }

    /** Logs "ana" in on @p deviceId with an open shift of @p floatCents. */
    void readyToSell(const QString& deviceId, qint64 floatCents = 0)
    {
        // ASSERT returns from this helper alone: the caller goes on, with the failure recorded.
        ASSERT_TRUE(login(deviceId).ok());
        ASSERT_TRUE(act(deviceId, QStringLiteral("openRegister"),
                        {{QStringLiteral("initialAmountCents"), floatCents}})
                        .ok());
    }

    // Keeps the digits as written, so 2.0000005 is sent without passing through a double first.
    static KorvelJsonValue real(const char16_t* text) { return KorvelJsonValue::number(QString::fromUtf16(text)); }

    // Declared before service: members are built in this order, so the service's clock finds a
    // valid time from the start.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 30));
    InventoryLanService service;
    QHash<QString, QString> deviceKeys;
    QHash<QString, QString> tokens;
    std::unique_ptr<LanTestClient> client;
};

} // namespace korvel::test
