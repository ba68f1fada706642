/*
 * Keeps the latest business profile in memory by watching its tables, and answers module questions
 * from that copy. Each delivery replaces the copy before changed() is emitted, so listeners read
 * the new values; a failed read leaves the copy as it was.
 */
#include "app/business_profile_state.h"

#include "repositories/business_profile_repository.h"
#include "repositories/repository_runner.h"

#include <QDebug>

namespace korvel {

BusinessProfileState::BusinessProfileState(RepositoryRunner& db, QObject* parent)
    : QObject(parent)
{
    db.watch<std::optional<BusinessProfile>>(
        BusinessProfileRepository::profileTables(), this,
        [](Repositories& repositories) { return repositories.businessProfile().getProfile(); },
        [this](const std::optional<BusinessProfile>& profile) {
            _profile = profile;
            _loaded = true;
            Q_EMIT changed();
        },
        [](const KorvelError& error) {
            qDebug().noquote() << "No se pudo leer perfil del negocio:" << error.message();
        });
}

bool BusinessProfileState::moduleActive(ModuleKey key) const
{
    return BusinessProfileRepository::isModuleActive(_profile, key);
}

bool BusinessProfileState::inventoryModuleActive() const
{
    // Before the first delivery the inventory module counts as active; afterwards the profile
    // decides.
    return !_loaded || BusinessProfileRepository::isInventoryModuleActive(_profile);
}

} // namespace korvel
