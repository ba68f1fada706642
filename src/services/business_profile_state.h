#pragma once

#include "core/constants/app_modules.h"
#include "core/constants/module_set.h"
#include "database/tables/business_profiles_table.h"

#include <QObject>
#include <optional>

namespace korvel {

class RepositoryRunner;

/**
 * The business profile row as it is now, watched: which modules are on, whether stock is tracked.
 * Every write of the profile reaches here, so tabs and features follow without a restart. The module
 * list is decoded once per read, on the database worker, so the questions below never throw.
 */
class BusinessProfileState : public QObject
{
    Q_OBJECT

public:
    explicit BusinessProfileState(RepositoryRunner& db, QObject* parent = nullptr);

    /** True once the first read has arrived. */
    bool hasValue() const { return _loaded; }
    /** The row "local", or nothing (not read yet, or no row). */
    const std::optional<BusinessProfile>& profile() const { return _profile; }
    /** The failure of the last read, until a read succeeds again; nothing while the reads succeed. */
    const std::optional<QString>& error() const { return _error; }
    /** The active modules; none while there is no row or when the stored list is damaged. */
    const ModuleSet& activeModules() const { return _modules; }

    /** False for every module while there is no row. */
    bool moduleActive(ModuleKey key) const;
    /** Stock is tracked while there is no row, otherwise when the inventory module is on. */
    bool inventoryModuleActive() const;

Q_SIGNALS:
    void changed();

private:
    /** One read of the profile with its modules already decoded. */
    struct Snapshot
    {
        std::optional<BusinessProfile> profile;
        ModuleSet modules;
    };

    std::optional<BusinessProfile> _profile;
    ModuleSet _modules;
    std::optional<QString> _error;
    bool _loaded = false;
};

} // namespace korvel
