/*
 * Puts together a database in a temporary folder, a worker, a read pool, the repositories and
 * their runner, so that LAN tests have real storage to work on. The members are built in
 * declaration order, later ones from earlier ones, and the constructor body then makes the worker
 * the database's writer. Test code reaches the repositories through the runner, as approveDevice
 * does, and the destructor takes the whole down in a fixed order.
 */
#pragma once

#include "database/korvel_database.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "lan/lan_settings.h"
#include "repositories/inventory_mobile_repository.h"
#include "repositories/repositories.h"
#include "repositories/repository_runner.h"
#include "support/lan_labels_for_tests.h"
#include "support/temp_folder.h"

#include <functional>

namespace korvel::test {

/**
 * A database in a temporary folder behind a running worker, and the LAN settings the test clients carry.
 * Fixtures that run the LAN service derive from it: its worker stops after their service is gone.
 */
struct LanDatabaseRig
{
    // Left out, both arguments pass on as an empty function and a default Clock.
    explicit LanDatabaseRig(std::function<QString()> factoryPin = {}, Clock clock = {})
        : database([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })
        , reads(worker, database)
        , repositories(RepositoryContext {.database = database,
                                          .factoryPin = std::move(factoryPin),
                                          .clock = std::move(clock),
                                          .acting = {},
                                          .secretKeyFolder = folder.filePath(QStringLiteral("datos"))})
        , runner(worker, reads, repositories)
        , settings {lanLabelsForTests(), QStringLiteral("secreto-inventario"), QStringLiteral("secreto-distribucion"),
                    QStringLiteral("secreto-cajas")}
    {
        // The worker is declared after the database, so it can only be handed over here, once both
        // exist.
        database.setWriter(worker);
    }

    ~LanDatabaseRig()
    {
        // Reads end first, then the worker stops and is given the closing of the database. The
        // members are destroyed after this body, the folder last, so the file is closed before its
        // folder goes away.
        reads.stop();
        worker.stop([this] { database.close(); });
    }

    /** Pairs and approves a device the way the devices screen does; answers its device key. */
    QString approveDevice(const QString& deviceId, const QString& appId, const QString& kind)
    {
        const QString publicKey = crypto::base64Encode(crypto::x25519GenerateKeyPair()->publicKey);
        const KorvelLanLabels labels = lanLabelsForTests();
        // Waits on the future until the job has run, so the caller has the key at once.
        return runner
            .runAs(ActingParty {QStringLiteral("duena"), QStringLiteral("KV-HOST")},
                   [=](Repositories& r) {
                       InventoryMobileRepository& devices = r.inventoryMobile();
                       const InventoryMobileDevice row
                           = devices.requestIdOnlyDevice(appId, deviceId, kind, deviceId, publicKey);
                       // An id ending in 1 is named "Equipo 1". The fingerprint needs the
                       // credentialHash of the row just requested, so the request has to come
                       // first.
                       devices.approve(labels, deviceId, QStringLiteral("Equipo ") + deviceId.right(1),
                                       *InventoryMobileRepository::fingerprint(labels, deviceId, row.credentialHash));
                       return *devices.deviceKey(deviceId, kind);
                   })
            .future()
            .result();
    }

    // The constructor's lambda captures this and members are built from one another, so a copy
    // would still lean on the first rig.
    LanDatabaseRig(const LanDatabaseRig&) = delete;
    LanDatabaseRig& operator=(const LanDatabaseRig&) = delete;

    TempFolder folder;
    KorvelDatabase database;
    DatabaseWorker worker;
    ReadPool reads;
    Repositories repositories;
    RepositoryRunner runner;
    LanSettings settings;
};

} // namespace korvel::test
