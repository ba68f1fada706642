#include "services/business_profile_state.h"

#include "repositories/business_profile_repository.h"
#include "repositories/repository_runner.h"

#include <QDebug>

namespace korvel {

BusinessProfileState::BusinessProfileState(RepositoryRunner& db, QObject* parent)
    : QObject(parent)
{
    db.watch<Snapshot>(
        BusinessProfileRepository::profileTables(), this,
        [](Repositories& repositories) {
            Snapshot snapshot {repositories.businessProfile().getProfile(), {}};
            snapshot.modules = BusinessProfileRepository::readableActiveModules(snapshot.profile);
            return snapshot;
        },
        [this](const Snapshot& snapshot) {
            _profile = snapshot.profile;
            _modules = snapshot.modules;
            _error.reset();
            _loaded = true;
            Q_EMIT changed();
        },
        [this](const KorvelError& error) {
            qDebug().noquote() << "No se pudo leer perfil del negocio:" << error.message();
            // The profile read before stays in force; the window shows the failure until a read succeeds.
            _error = error.message();
            Q_EMIT changed();
        });
}

bool BusinessProfileState::moduleActive(ModuleKey key) const
{
    return _profile && _modules.contains(key);
}

bool BusinessProfileState::inventoryModuleActive() const
{
    // Before onboarding has written the row, sales keep tracking stock.
    return !_loaded || !_profile || _modules.contains(ModuleKey::inventory);
}

} // namespace korvel
