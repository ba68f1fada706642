#include "app/startup.h"

#include "korvel_register_shared/device_identity.h"
#include "korvel_register_shared/factory_pin.h"
#include "korvel_register_shared/preferences.h"
#include "repositories/product_repository.h"
#include "repositories/user_repository.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace korvel {

namespace {

QString resolveDeviceId(Preferences& preferences)
{
    try {
        return DeviceIdentity::resolve(preferences);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("No se pudo leer el identificador del equipo: ")
                + QString::fromUtf8(error.what());
        return DeviceIdentity::fallback();
    }
}

QString resolveFactoryPin(Preferences& preferences)
{
    try {
        return FactoryPin::ensure(preferences);
    } catch (const KorvelError& error) {
        // A PIN that is not saved must not be given to anybody: the login hint shows the saved one. This
        // run creates no user; the next start tries to save a PIN again.
        qDebug().noquote() << QStringLiteral("No se pudo guardar el PIN de fábrica: ") + error.message();
        return QString();
    }
}

} // namespace

QString defaultPreferencesPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("preferencias.ini"));
}

AppServices::Setup prepareStartup(const QString& preferencesPath, std::unique_ptr<KorvelDatabase> database)
{
    auto preferences = std::make_unique<Preferences>(preferencesPath);
    QString deviceId = resolveDeviceId(*preferences);
    QString factoryPin = resolveFactoryPin(*preferences);
    return {std::move(database), std::move(preferences), std::move(deviceId), std::move(factoryPin)};
}

void runStartupTasks(AppServices& services)
{
    if (services.factoryPin().isEmpty()) {
        qDebug().noquote() << QStringLiteral("No se pudo preparar el usuario local: el PIN de fábrica no está guardado;"
                                             " se intentará en el próximo inicio.");
        return;
    }
    services.db()
        .run([](Repositories& repositories) { repositories.users().ensureDefaultUser(); })
        .then(&services, [] {})
        .orElse(&services, [](const KorvelError& error) {
            qDebug().noquote() << QStringLiteral("No se pudo preparar el usuario local: ") + error.message();
        });
    // The product search reads an in-memory index; building it now spares the first search the wait.
    deliver(
        services.db().run([](Repositories& repositories) { repositories.products().warmUpSearch(); }), &services, [] {},
        [](const KorvelError& error) {
            qDebug().noquote() << QStringLiteral("No se pudo preparar la búsqueda de productos: ") + error.message();
        });
}

} // namespace korvel
