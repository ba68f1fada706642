#pragma once

// A copy of a shop for the benchmarks that drive real screens: KORVEL_SHOP names its folder, which holds
// Documents/korvel_pos.sqlite and ".config/Korvel POS/preferencias.ini" as the generated shop of real size
// does. The copy lives in a temporary folder (the original is never opened: our side migrates what it
// opens), and the preferences give this register's device.
#include "database/korvel_database.h"
#include "repositories/cash_register_repository.h"
#include "repositories/repositories.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "services/startup.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace korvel::bench {

class ShopCopy
{
public:
    ShopCopy()
    {
        const QString shop = qEnvironmentVariable("KORVEL_SHOP");
        if (shop.isEmpty() || !QFile::copy(shop + QStringLiteral("/Documents/korvel_pos.sqlite"), databasePath())
            || !QFile::copy(shop + QStringLiteral("/.config/Korvel POS/preferencias.ini"), preferencesPath()))
            qFatal("KORVEL_SHOP must name a shop's folder (Documents/korvel_pos.sqlite and its preferences)");
    }

    QString databasePath() const { return _folder.filePath(QStringLiteral("korvel_pos.sqlite")); }
    QString preferencesPath() const { return _folder.filePath(QStringLiteral("preferencias.ini")); }

    /** A new container over the copy, as main makes it. */
    std::unique_ptr<AppServices> openServices() const
    {
        const QString path = databasePath();
        return std::make_unique<AppServices>(
            prepareStartup(preferencesPath(), std::make_unique<KorvelDatabase>([path] { return path; })));
    }

private:
    QTemporaryDir _folder;
};

/** Signs the shop's first user in, with this device's shift open (opened on the copy when it has none). */
inline void signInWithShiftOpen(AppServices& services)
{
    const QString device = services.deviceId();
    const QString user = services.db()
                             .run([device](Repositories& r) {
                                 const QString first
                                     = r.database()
                                           .connection()
                                           .scalar(QStringLiteral("SELECT id FROM users ORDER BY rowid"))
                                           ->toText();
                                 if (!r.cashRegisters().openRegister(device))
                                     r.cashRegisters().open(device, 0, first);
                                 return first;
                             })
                             .future()
                             .result();
    services.currentUser().setCurrentUserId(user);
    services.currentUser().setAuthenticated();
}

} // namespace korvel::bench
