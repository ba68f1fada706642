/*
 * Connects the database, its worker and the repositories, and hands out shared objects built on
 * first request. Table changes reported by the database are published through the worker, and
 * submitted calls carry the user and device of that moment. Teardown runs in reverse: watching
 * states first, then the worker.
 */
#include "app/app_services.h"

#include "app/business_profile_state.h"
#include "app/current_user_state.h"
#include "korvel_register_shared/preferences.h"
#include "korvel_register_shared/theme_settings_controller.h"
#include "shared/widgets/focus_request.h"
#include "shared/widgets/shortcut_registry.h"

namespace korvel {

// The repositories dereference the database here, so the setup must bring a non-null one. The PIN
// is copied into the callback, which therefore does not depend on the member.
AppServices::AppServices(Setup setup, QObject* parent)
    : QObject(parent)
    , _database(std::move(setup.database))
    , _preferences(std::move(setup.preferences))
    , _deviceId(std::move(setup.deviceId))
    , _factoryPin(std::move(setup.factoryPin))
    , _repositories(RepositoryContext {
          .database = *_database,
          .factoryPin = [pin = _factoryPin] { return pin; },
          .acting = {QString(), _deviceId},
      })
    , _runner(_worker, _repositories)
{
    _database->setChangeListener([this](const TableChanges& changes) { _worker.publish(changes); });
    // Every submitted call is done by whoever is signed in at that moment, on this register.
    _runner.setActingProvider([this] { return ActingParty {currentUser().currentUserId(), _deviceId}; });
}

AppServices::~AppServices()
{
    // The state objects watch through the worker: stop them before it goes.
    delete _currentUser;
    delete _businessProfile;
    // Closing is handed to the worker instead of being done here. The raw pointer stays valid
    // because _database is released only after this body.
    _worker.stop([database = _database.get()] { database->close(); });
}

CurrentUserState& AppServices::currentUser()
{
    if (_currentUser == nullptr)
        _currentUser = new CurrentUserState(_runner, this);
    return *_currentUser;
}

BusinessProfileState& AppServices::businessProfile()
{
    if (_businessProfile == nullptr)
        _businessProfile = new BusinessProfileState(_runner, this);
    return *_businessProfile;
}

} // namespace korvel

namespace korvel {

ThemeSettingsController& AppServices::themeSettings()
{
    if (_themeSettings == nullptr)
        _themeSettings = new ThemeSettingsController(ThemeSettingsRepository(*_preferences), this);
    return *_themeSettings;
}

} // namespace korvel

namespace korvel {

ShortcutRegistry& AppServices::shortcuts()
{
    if (_shortcuts == nullptr)
        _shortcuts = new ShortcutRegistry(this);
    return *_shortcuts;
}

FocusRequests& AppServices::focusRequests()
{
    // Held by a smart pointer instead of being given this object as parent; later calls return the
    // same instance.
    if (!_focusRequests)
        _focusRequests = std::make_unique<FocusRequests>();
    return *_focusRequests;
}

} // namespace korvel
