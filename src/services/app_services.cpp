#include "services/app_services.h"

#include "korvel_register_shared/preferences.h"
#include "korvel_register_shared/theme_settings_controller.h"
#include "lan/inventory_lan_service.h"
#include "lan/lan_settings.h"
#include "repositories/user_repository.h"
#include "services/active_ticket_state.h"
#include "services/brand_settings_controller.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "services/lan_host_startup.h"
#include "services/onboarding_controller.h"
#include "services/pricing_settings_controllers.h"
#include "services/printing_services.h"
#include "services/report_caches.h"
#include "services/tax_settings_controller.h"
#include "shared/widgets/focus_request.h"
#include "shared/widgets/shortcut_registry.h"

#include <QDebug>
#include <QTimer>

namespace korvel {

namespace {

/** The object in slot, made from args on first use. */
template <typename T, typename... Args> T& builtOnFirstUse(std::unique_ptr<T>& slot, Args&&... args)
{
    if (!slot)
        slot = std::make_unique<T>(std::forward<Args>(args)...);
    return *slot;
}

/** A controller child of parent in slot, made (and loaded) on first use. */
template <typename T, typename Repository> T& controllerOnFirstUse(T*& slot, Repository& repository, QObject* parent)
{
    if (slot == nullptr)
        slot = new T(repository, parent);
    return *slot;
}

} // namespace

AppServices::AppServices(Setup setup, QObject* parent)
    : QObject(parent)
    , _database(std::move(setup.database))
    , _preferences(std::move(setup.preferences))
    , _deviceId(std::move(setup.deviceId))
    , _factoryPin(std::move(setup.factoryPin))
    , _lanEndpoint(std::move(setup.lanEndpoint))
    , _reads(_worker, *_database)
    , _repositories(RepositoryContext {
          .database = *_database,
          .factoryPin = [pin = _factoryPin] { return pin; },
          .acting = {QString(), _deviceId},
      })
    , _runner(_worker, _reads, _repositories)
{
    _database->setChangeListener([this](const TableChanges& changes) { _worker.publish(changes); });
    _database->setWriter(_worker);
    watchOutsideWrites();
    // Every submitted call is done by whoever is signed in at that moment, on this register.
    const RepositoryRunner::ActingProvider signedIn = [this] {
        // Before the current-user state exists, nobody has signed in yet: the default owner is current.
        const QString userId
            = _currentUser != nullptr ? _currentUser->currentUserId() : UserRepository::DefaultUserId.toString();
        return ActingParty {userId, _deviceId};
    };
    _runner.setActingProvider(signedIn);
}

void AppServices::watchOutsideWrites()
{
    // Another copy of the program or a tool may write the file: SQLite tells nobody, so the worker
    // looks now and then, and the screens' watches run again when it finds such a commit.
    auto* timer = new QTimer(this);
    timer->setInterval(OutsideWritesCheckInterval);
    connect(timer, &QTimer::timeout, this, [this] {
        _worker.post([database = _database.get()] {
            try {
                database->publishOutsideWrites();
            } catch (const KorvelError& error) {
                qDebug().noquote() << QStringLiteral("No se pudo revisar la base de datos: ") + error.message();
            }
        });
    });
    timer->start();
}

AppServices::~AppServices()
{
    // Prints under way finish before the rest goes.
    _printing.reset();
    // The program ends in seconds whatever is being read (a backup, a peer's download, a report): queued
    // reads are dropped and running ones interrupted, first, so the LAN host's request threads that wait
    // for one are answered at once. The writer's connection is the last to close, and puts the log back.
    _reads.stop();
    // The LAN host's request threads wait on the worker: stop them before the database closes.
    delete _inventoryLan;
    // The state objects watch through the worker: stop them before it goes.
    delete _currentUser;
    delete _businessProfile;
    _worker.stop([database = _database.get()] { database->close(); });
}

CurrentUserState& AppServices::currentUser()
{
    if (_currentUser == nullptr)
        _currentUser = new CurrentUserState(_runner, this);
    return *_currentUser;
}

InventoryLanService& AppServices::inventoryLan()
{
    if (_inventoryLan == nullptr) {
        _inventoryLan = new InventoryLanService(
            _runner, _deviceId, [preferences = _preferences.get()] { return LanSettings::read(*preferences); },
            _lanEndpoint, {}, this);
        _inventoryLan->setPricingSource([this] { return LanPricingSnapshot::read(pricingSettingsRepository()); });
        connect(_preferences.get(), &Preferences::changed, _inventoryLan, &InventoryLanService::refreshPricing);
    }
    return *_inventoryLan;
}

BusinessProfileState& AppServices::businessProfile()
{
    if (_businessProfile == nullptr)
        _businessProfile = new BusinessProfileState(_runner, this);
    return *_businessProfile;
}

PricingSettingsRepository& AppServices::pricingSettingsRepository()
{
    return builtOnFirstUse(_pricingSettingsRepository, *_preferences);
}

TaxSettingsRepository& AppServices::taxSettingsRepository()
{
    return builtOnFirstUse(_taxSettingsRepository, *_preferences);
}

BrandSettingsRepository& AppServices::brandSettingsRepository()
{
    return builtOnFirstUse(_brandSettingsRepository, *_preferences);
}

PricingSettingsController& AppServices::pricingSettingsController()
{
    return controllerOnFirstUse(_pricingSettingsController, pricingSettingsRepository(), this);
}

PricingMethodController& AppServices::pricingMethodController()
{
    return controllerOnFirstUse(_pricingMethodController, pricingSettingsRepository(), this);
}

SteppedMarginConfigController& AppServices::steppedMarginConfigController()
{
    return controllerOnFirstUse(_steppedMarginConfigController, pricingSettingsRepository(), this);
}

ExchangeRateController& AppServices::exchangeRateController()
{
    return controllerOnFirstUse(_exchangeRateController, pricingSettingsRepository(), this);
}

AutoRoundingConfigController& AppServices::autoRoundingConfigController()
{
    return controllerOnFirstUse(_autoRoundingConfigController, pricingSettingsRepository(), this);
}

WeightedInventorySettingsController& AppServices::weightedInventorySettingsController()
{
    return controllerOnFirstUse(_weightedInventorySettingsController, pricingSettingsRepository(), this);
}

TaxSettingsController& AppServices::taxSettingsController()
{
    return controllerOnFirstUse(_taxSettingsController, taxSettingsRepository(), this);
}

BrandSettingsController& AppServices::brandSettingsController()
{
    return controllerOnFirstUse(_brandSettingsController, brandSettingsRepository(), this);
}

ActiveTicketState& AppServices::activeTicket()
{
    if (_activeTicket == nullptr)
        _activeTicket = new ActiveTicketState(this);
    return *_activeTicket;
}

} // namespace korvel

namespace korvel {

ThemeSettingsController& AppServices::themeSettings()
{
    if (_themeSettings == nullptr)
        _themeSettings = new ThemeSettingsController(ThemeSettingsRepository(*_preferences), this);
    return *_themeSettings;
}

OnboardingController& AppServices::onboarding()
{
    if (_onboarding == nullptr) {
        _onboarding = new OnboardingController(_runner, this);
        // The start-up task found no profile and so no host to start: the modules just chosen may need one.
        connect(_onboarding, &OnboardingController::finished, this,
                [this](const ModuleSet& modules) { syncInventoryLanHost(*this, modules); });
    }
    return *_onboarding;
}

} // namespace korvel

namespace korvel {

PrintingServices& AppServices::printing()
{
    if (!_printing)
        _printing = std::make_unique<PrintingServices>(*_preferences, _runner);
    return *_printing;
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
    if (!_focusRequests)
        _focusRequests = std::make_unique<FocusRequests>();
    return *_focusRequests;
}

ReportCaches& AppServices::reportCaches()
{
    return builtOnFirstUse(_reportCaches, _runner);
}

} // namespace korvel
