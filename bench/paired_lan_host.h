#pragma once

// The LAN host of the benchmarks: a database in a temporary folder behind its worker, the LAN service on
// 127.0.0.1 with the tests' labels and secrets, and pairing of companion devices as the devices screen
// approves them.
#include "database/korvel_database.h"
#include "generated_shop_file.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "korvel_lan_bridge/korvel_lan_protocol.h"
#include "lan/inventory_lan_service.h"
#include "lan/lan_settings.h"
#include "repositories/inventory_mobile_repository.h"
#include "repositories/repository_runner.h"
#include "support/lan_labels_for_tests.h"
#include "support/lan_test_client.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <type_traits>

namespace korvel::bench {

class PairedLanHost
{
public:
    /** On a new database, or on a copy of the database file @p copyOf; the host keeps @p limits. */
    explicit PairedLanHost(const QString& copyOf = {}, const LanHttpLimits& limits = {})
        : database([this, copyOf] { return databasePath(copyOf); })
        , reads(worker, database)
        , repositories(RepositoryContext {.database = database,
                                          .factoryPin = {},
                                          .clock = {},
                                          .acting = {},
                                          .secretKeyFolder = folder.filePath(QStringLiteral("datos"))})
        , runner(worker, reads, repositories)
        , service(
              runner, QStringLiteral("KV-BENCH"),
              [] {
                  return LanSettings {test::lanLabelsForTests(), QStringLiteral("secreto-inventario-bench"),
                                      QStringLiteral("secreto-distribucion-bench"),
                                      QStringLiteral("secreto-cajas-bench")};
              },
              KorvelLanEndpoint {QHostAddress(QHostAddress::LocalHost), 0, 0, limits})
    {
        database.setWriter(worker);
    }

    ~PairedLanHost()
    {
        service.stop();
        reads.stop();
        worker.stop([this] { database.close(); });
    }

    PairedLanHost(const PairedLanHost&) = delete;
    PairedLanHost& operator=(const PairedLanHost&) = delete;

    /** Runs @p fn on the database worker and waits for its result. */
    template <typename Fn> auto onDb(Fn fn) -> std::invoke_result_t<Fn&, Repositories&>
    {
        auto future = runner.run(std::move(fn)).future();
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&, Repositories&>>)
            future.waitForFinished();
        else
            return future.result();
    }

    /** Pairs and approves the device @p deviceId of @p appId and @p kind; answers its device key. */
    QString pair(const QString& appId, const QString& deviceId, const QString& kind)
    {
        const QString publicKey = crypto::base64Encode(crypto::x25519GenerateKeyPair()->publicKey);
        const KorvelLanLabels labels = test::lanLabelsForTests();
        return onDb([=](Repositories& r) {
            InventoryMobileRepository& devices = r.inventoryMobile();
            devices.requestIdOnlyDevice(appId, deviceId, kind, QStringLiteral("Bench"), publicKey);
            devices.approve(labels, deviceId, QStringLiteral("Bench"),
                            korvelLanPairingFingerprint(labels, appId, deviceId, publicKey));
            return *devices.deviceKey(deviceId, kind);
        });
    }

    test::LanTestClient client() const
    {
        return test::LanTestClient(static_cast<quint16>(service.boundPort()), test::lanLabelsForTests());
    }

    QTemporaryDir folder;
    KorvelDatabase database;
    DatabaseWorker worker;
    ReadPool reads;
    Repositories repositories;
    RepositoryRunner runner;
    InventoryLanService service;

private:
    QString databasePath(const QString& copyOf) const
    {
        const QString path = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
        if (!copyOf.isEmpty() && !QFileInfo::exists(path) && !copyAndSync(copyOf, path))
            qFatal("No se pudo copiar %s", qPrintable(copyOf));
        return path;
    }
};

} // namespace korvel::bench
