#pragma once

#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/pin_hash.h"
#include "repositories/audit_log_repository.h"
#include "repositories/business_profile_repository.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"
#include "support/temp_folder.h"

#include <functional>
#include <gtest/gtest.h>

namespace korvel::test {

/**
 * Repositories over a fresh database file, with a clock the test moves and a factory PIN the test
 * chooses. Users added with addUser() get the cheap older PIN form, so only the cases that need the
 * slow current form pay for it.
 */
class RepositoryTest : public ::testing::Test
{
protected:
    RepositoryTest()
        : database([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })
        , db(database.connection())
        , repositories(RepositoryContext {
              .database = database,
              .factoryPin = [this] { return factoryPin; },
              .clock = Clock([this] { return now; }),
              .acting = {QString(), QStringLiteral("KV-TEST")},
              .secretKeyFolder = folder.filePath(QStringLiteral("datos")),
          })
    { }

    void advance(int seconds) { now = now.addSecs(seconds); }

    /** The message of the KorvelError @p action throws; empty when it throws none. */
    static QString errorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const KorvelError& error) {
            return error.message();
        }
        return {};
    }

    /** A user row written directly, with the older PIN form of pin. */
    User addUser(const QString& id, const QString& role, bool active = true, bool deleted = false,
                 const QString& pin = QStringLiteral("1234"))
    {
        UsersCompanion row = UsersCompanion::insert(id, QStringLiteral("Nombre ") + id, PinHash::legacyHash(pin), role);
        row.active = active;
        row.deleted = deleted;
        db.insert(UsersTable(), row);
        return *users().getById(id);
    }

    qint64 count(const QString& table)
    {
        return db.scalar(QStringLiteral("SELECT count(*) FROM ") + table)->toInteger();
    }

    /** The user repository, acting as userId on the register deviceId. */
    UserRepository& usersAs(const QString& userId, const QString& deviceId)
    {
        repositories.setActing({userId, deviceId});
        return users();
    }

    AuditLogRepository& audit() { return repositories.auditLog(); }
    UserRepository& users() { return repositories.users(); }
    BusinessProfileRepository& profile() { return repositories.businessProfile(); }

    TempFolder folder;
    KorvelDatabase database;
    SqlConnection& db;
    QString factoryPin = QStringLiteral("5307");
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000);
    Repositories repositories;
};

} // namespace korvel::test
