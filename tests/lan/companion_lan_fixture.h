#pragma once

#include "database/korvel_database.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "korvel_register_shared/pin_hash.h"
#include "lan/inventory_lan_service.h"
#include "lan/lan_database_rig.h"
#include "lan/lan_settings.h"
#include "repositories/cash_register_repository.h"
#include "repositories/inventory_mobile_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/repository_runner.h"
#include "repositories/user_repository.h"
#include "support/lan_labels_for_tests.h"
#include "support/lan_test_client.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace korvel::test {

/**
 * The LAN service over a real database worker on 127.0.0.1, with a clock the test moves (the host's
 * too, so requests are stamped with it), approved stock-app phones and a Holvane tablet, and helpers
 * that write fixtures on the worker. Members are public so table rows can drive it.
 */
struct CompanionLanFixture : LanDatabaseRig
{
    static constexpr const char16_t* Host = u"KV-HOST";
    static constexpr const char16_t* PhoneA = u"phone-aaaaaaaaaaaaa1";
    static constexpr const char16_t* PhoneB = u"phone-bbbbbbbbbbbbb2";
    static constexpr const char16_t* Tablet = u"tablet-ccccccccccccc3";

    CompanionLanFixture()
        : LanDatabaseRig([] { return QStringLiteral("5307"); }, Clock([this] { return now; }))
        , service(
              runner, QString::fromUtf16(Host), [this] { return settings; },
              KorvelLanEndpoint {QHostAddress(QHostAddress::LocalHost), 0, 0}, Clock([this] { return now; }))
    {
        service.start(true, true, false, true);
        client = std::make_unique<LanTestClient>(static_cast<quint16>(service.boundPort()), lanLabelsForTests());
    }

    ~CompanionLanFixture()
    {
        client.reset();
        service.stop();
    }

    /** Runs fn(Repositories&) on the worker as an owner of this register and waits for it. */
    template <typename Fn> auto onDb(Fn fn)
    {
        return runner.runAs(ActingParty {QStringLiteral("duena"), QString::fromUtf16(Host)}, std::move(fn))
            .future()
            .result();
    }
    template <typename Fn> void onDbVoid(Fn fn)
    {
        runner.runAs(ActingParty {QStringLiteral("duena"), QString::fromUtf16(Host)}, std::move(fn))
            .future()
            .waitForFinished();
    }

    /** Pairs and approves a device the way the devices screen does, and keeps its key. */
    void approve(const QString& deviceId, const QString& appId, const QString& kind)
    {
        keys[deviceId] = approveDevice(deviceId, appId, kind);
    }

    /** A user row with permissions; the PIN in the salted form unless @p pinHash is given. */
    void addUser(const QString& id, const QString& role, const QString& permissionsJson,
                 std::optional<QString> pinHash = std::nullopt)
    {
        const QString hash = pinHash.value_or(PinHash::legacyHash(QStringLiteral("1234")));
        onDbVoid([=](Repositories& r) {
            UsersCompanion row = UsersCompanion::insert(id, QStringLiteral("Nombre ") + id, hash, role);
            row.permissionsJson = permissionsJson;
            r.database().connection().insert(UsersTable(), row);
        });
    }

    void addProduct(const QString& id, qint64 salePriceCents, std::optional<qint64> costCents = std::nullopt,
                    const QStringList& codes = {})
    {
        onDbVoid([=](Repositories& r) {
            SqlConnection& db = r.database().connection();
            ProductsCompanion row = ProductsCompanion::insert(id, QStringLiteral("INT-") + id,
                                                              QStringLiteral("Producto ") + id, salePriceCents);
            row.costPriceCents = costCents;
            db.insert(ProductsTable(), row);
            for (const QString& code : codes)
                db.insert(ProductCodesTable(), ProductCodesCompanion::insert(code + QStringLiteral("-id"), id, code));
        });
    }

    double stock(const QString& productId)
    {
        return onDb([=](Repositories& r) { return r.inventory().getProductQuantity(productId); });
    }

    CashRegister openShift(const QString& userId)
    {
        return onDb([=](Repositories& r) { return r.cashRegisters().open(QString::fromUtf16(Host), 10000, userId); });
    }

    LanCallResult stockApp(const QString& deviceId, const QString& action, const KorvelJsonObject& payload = {})
    {
        return call({QStringLiteral("korvel_inventory"), deviceId, keys.value(deviceId), action,
                     QStringLiteral("inventory"), payload});
    }

    LanCallResult holvano(const QString& action, const KorvelJsonObject& payload = {})
    {
        const QString tablet = QString::fromUtf16(Tablet);
        return call(
            {QStringLiteral("korvel_holvano"), tablet, keys.value(tablet), action, QStringLiteral("holvano"), payload});
    }

    LanCallResult call(LanCall request)
    {
        request.timestamp = QString::number(now.toMSecsSinceEpoch());
        return client->call(request);
    }

    /** Logs in and answers the token (empty on failure). */
    QString login(const QString& deviceId, const QString& userId, const QString& pin = QStringLiteral("1234"))
    {
        const LanCallResult result = stockApp(deviceId, QStringLiteral("login"),
                                              {{QStringLiteral("userId"), userId}, {QStringLiteral("pin"), pin}});
        return result.data().value(u"token").text();
    }

    void advance(qint64 seconds) { now = now.addSecs(seconds); }

    QDateTime now = QDateTime::currentDateTime();
    InventoryLanService service;
    std::unique_ptr<LanTestClient> client;
    QHash<QString, QString> keys;
};

} // namespace korvel::test
