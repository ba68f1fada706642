#pragma once

#include "korvel_core_sql/database_worker.h"
#include "korvel_core_sql/read_pool.h"
#include "korvel_lan_bridge/korvel_lan_host.h"
#include "korvel_register_shared/preferences.h"
#include "repositories/repository_runner.h"

#include <QObject>
#include <memory>

namespace korvel {

class ActiveTicketState;
class AutoRoundingConfigController;
class BrandSettingsController;
class BrandSettingsRepository;
class BusinessProfileState;
class CurrentUserState;
class InventoryLanService;
class OnboardingController;
class PrintingServices;
class ReportCaches;
struct FocusRequests;
class ShortcutRegistry;
class ThemeSettingsController;
class ExchangeRateController;
class PricingMethodController;
class PricingSettingsController;
class PricingSettingsRepository;
class SteppedMarginConfigController;
class TaxSettingsController;
class TaxSettingsRepository;
class WeightedInventorySettingsController;

/**
 * The container created once in main: it owns the database, its writer thread and read threads, the
 * preferences and every repository, controller and service, each built on first use. Screens receive
 * what they need from it. Destroying it ends the reads, closes the database on the writer and stops
 * the threads.
 */
class AppServices : public QObject
{
    Q_OBJECT

public:
    /** What start-up settled before the container exists. */
    struct Setup
    {
        std::unique_ptr<KorvelDatabase> database;
        std::unique_ptr<Preferences> preferences;
        /** This register's identifier (resolved, or the one-run fallback). */
        QString deviceId;
        /** The installation's factory PIN, a setting of its own; empty when it could not be saved. */
        QString factoryPin;
        /** Where the LAN host listens: every IPv4 interface on 8093/8092 unless a test says otherwise. */
        KorvelLanEndpoint lanEndpoint = {};
    };

    /** How often the worker looks for commits that another program made to the database file. */
    static constexpr int OutsideWritesCheckInterval = 2000; // milliseconds

    explicit AppServices(Setup setup, QObject* parent = nullptr);
    ~AppServices() override;

    /** Submit work to the repositories: writes to the writer, reads to the read pool (see RepositoryRunner). */
    RepositoryRunner& db() { return _runner; }
    /** The preferences store; UI thread only. */
    Preferences& preferences() { return *_preferences; }
    /** This register's identifier. */
    const QString& deviceId() const { return _deviceId; }
    const QString& factoryPin() const { return _factoryPin; }

    /** Who is signed in and what they may do. */
    CurrentUserState& currentUser();
    /** The business profile and its modules. */
    BusinessProfileState& businessProfile();
    /** The open ticket the selling screen shows. */
    ActiveTicketState& activeTicket();
    /** The appearance choice of this computer (accent and visual mode). */
    ThemeSettingsController& themeSettings();
    /** This register's LAN host; stopped before the database closes. UI thread only. */
    InventoryLanService& inventoryLan();
    /** The onboarding choices, kept while the steps come and go. */
    OnboardingController& onboarding();

    /** @name Pricing, tax and brand settings (UI thread), each built and loaded on first use. */
    ///@{
    PricingSettingsRepository& pricingSettingsRepository();
    TaxSettingsRepository& taxSettingsRepository();
    BrandSettingsRepository& brandSettingsRepository();
    PricingSettingsController& pricingSettingsController();
    PricingMethodController& pricingMethodController();
    SteppedMarginConfigController& steppedMarginConfigController();
    ExchangeRateController& exchangeRateController();
    AutoRoundingConfigController& autoRoundingConfigController();
    WeightedInventorySettingsController& weightedInventorySettingsController();
    TaxSettingsController& taxSettingsController();
    BrandSettingsController& brandSettingsController();
    ///@}

    /** The answers of the report reads, kept per key for the container's life (UI thread). */
    ReportCaches& reportCaches();

    /** The receipt printer: its settings, the installed printers and ticket printing. */
    PrintingServices& printing();

    /** The one table of the application's keyboard shortcuts. */
    ShortcutRegistry& shortcuts();
    /** The counters through which screens ask each other to focus a search field. */
    FocusRequests& focusRequests();

private:
    /** Starts the periodic look for other programs' commits (see SqlDatabase::publishOutsideWrites). */
    void watchOutsideWrites();

    std::unique_ptr<KorvelDatabase> _database;
    std::unique_ptr<Preferences> _preferences;
    QString _deviceId;
    QString _factoryPin;
    KorvelLanEndpoint _lanEndpoint;
    DatabaseWorker _worker;
    ReadPool _reads;
    Repositories _repositories;
    RepositoryRunner _runner;
    CurrentUserState* _currentUser = nullptr;
    BusinessProfileState* _businessProfile = nullptr;
    ActiveTicketState* _activeTicket = nullptr;
    ThemeSettingsController* _themeSettings = nullptr;
    InventoryLanService* _inventoryLan = nullptr;
    OnboardingController* _onboarding = nullptr;
    std::unique_ptr<PricingSettingsRepository> _pricingSettingsRepository;
    std::unique_ptr<TaxSettingsRepository> _taxSettingsRepository;
    std::unique_ptr<BrandSettingsRepository> _brandSettingsRepository;
    PricingSettingsController* _pricingSettingsController = nullptr;
    PricingMethodController* _pricingMethodController = nullptr;
    SteppedMarginConfigController* _steppedMarginConfigController = nullptr;
    ExchangeRateController* _exchangeRateController = nullptr;
    AutoRoundingConfigController* _autoRoundingConfigController = nullptr;
    WeightedInventorySettingsController* _weightedInventorySettingsController = nullptr;
    TaxSettingsController* _taxSettingsController = nullptr;
    BrandSettingsController* _brandSettingsController = nullptr;

    std::unique_ptr<PrintingServices> _printing;
    std::unique_ptr<ReportCaches> _reportCaches;

    ShortcutRegistry* _shortcuts = nullptr;
    std::unique_ptr<FocusRequests> _focusRequests;
};

} // namespace korvel
