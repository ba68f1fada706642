#pragma once

#include "database/tables/cash_registers_table.h"
#include "modules/shell/application/shell_access.h"
#include "modules/shell/application/shell_destinations.h"
#include "repositories/medicine_repository.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QStackedWidget;
class QToolButton;

namespace korvel {

class AppServices;
class AsyncView;
class MedicineExpiryDialog;
class SessionRecoveredBanner;
class ShellTabButton;

/**
 * The main window of a signed-in user with an open shift on this device: a bar of tabs over the screen
 * of the selected tab. The tabs follow the user's permissions and the active modules as they change.
 * A tab's screen is built the first time it is shown (or asked for), so signing in builds the selling
 * screen alone; once built, it stays alive while the window exists. F1 selects "Ventas", F4 "Gestión" and Ctrl+R
 * "Reportes" (when the user may open it) from anywhere in the window, unless a dialog or a pushed page
 * covers it.
 *
 * After its first frame the window goes full screen, runs the guided tour hook and then, when the
 * batches-and-expirations module is on, warns about every medicine lot expiring within 90 days and
 * checks again every day (lots under 31 days). When the device's shift was opened by somebody else, the
 * window works as that user from then on and says so.
 */
class AppShellScreen : public QWidget
{
    Q_OBJECT

public:
    /** Runs the guided tour, if one is due, and calls its argument once it is over. */
    using TourHook = std::function<void(std::function<void()> done)>;

    explicit AppShellScreen(AppServices& services, QWidget* parent = nullptr);
    ~AppShellScreen() override;

    /** Replaces the guided tour hook (by default there is no tour and the notices follow at once). */
    void setTourHook(TourHook hook) { _tourHook = std::move(hook); }

    const std::vector<ShellDestination>& destinations() const { return _destinations; }
    /** The position of the tab shown, the stored selection clamped to the current list. */
    int selectedIndex() const;
    /** The screen of a present tab, built now if it never was; nullptr when the tab is absent. */
    QWidget* screenOf(ShellDestinationKind kind);
    /** Whether the screen of @p kind has been built. */
    bool hasBuilt(ShellDestinationKind kind) const { return _screens.contains(kind); }
    /** The screen shown now. */
    QWidget* currentScreen() const;
    /** What the window believes its full-screen state to be. */
    bool believesFullScreen() const { return _fullScreen; }
    SessionRecoveredBanner* sessionBanner() const { return _banner; }

    /** Selects the tab at @p index; the selling search takes the focus when @p salesFocus is set. */
    void selectTab(int index, bool salesFocus);
    void toggleFullScreen();
    /** One tick of the daily expiry check (skipped while a dialog or a pushed page covers the window). */
    void showDailyMedicineExpiryAlerts();
    /** Whether the daily check runs. */
    bool isDailyExpiryCheckRunning() const { return _dailyTimer.isActive(); }

Q_SIGNALS:
    /** An expiry warning was opened (for tests and the tours). */
    void medicineExpiryDialogOpened(korvel::MedicineExpiryDialog* dialog);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void rebuildBar();
    void showSelected();
    /** The screen of @p kind, built and added to the stack on first use. */
    QWidget* ensureScreen(ShellDestinationKind kind);
    QWidget* screenFor(const ShellDestination& destination);
    void restyleBar();
    void bindKeys();
    /** Selects "Reportes" when the user may open it and hands it the keyboard. */
    void selectReports();
    void ensureFocus(QWidget* now);
    void focusSelectedTab();
    void afterFirstFrame();
    void showStartupNotices();
    void showMedicineExpiryAlerts(const std::vector<MedicineExpiryAlert>& alerts);
    void watchOpenShift();
    void checkSessionRecovery(const std::optional<CashRegister>& shift);
    void showSessionNotice(const QString& shiftId, const QString& openedBy);
    void placeBanner();
    bool isCurrent() const;
    void updateFullScreenButton();

    AppServices& _services;
    ShellAccess _access;
    TourHook _tourHook;
    std::vector<ShellDestination> _destinations;
    int _selectedIndex = 0;
    /** The tab the user chose: it keeps the selection when tabs come or go before it. */
    std::optional<ShellDestinationKind> _selectedKind;
    int _salesIndex = 0;
    int _managementIndex = 2;

    /** The spinner until the business profile is read, the "Error: " page while it cannot be, else the content. */
    AsyncView* _pages;
    QWidget* _content;
    QHBoxLayout* _tabRow;
    QHBoxLayout* _trailingRow;
    QToolButton* _fullScreenButton;
    QStackedWidget* _body;
    QWidget* _emptyBox;
    std::vector<ShellTabButton*> _buttons;
    QHash<ShellDestinationKind, QWidget*> _screens;
    SessionRecoveredBanner* _banner;

    bool _fullScreen = true;
    bool _fullScreenChanging = false;
    bool _firstFrameSeen = false;
    bool _recoveryLookedAt = false;
    QTimer _dailyTimer;
    /** The application's focus watch, cut before the shell's parts go. */
    QMetaObject::Connection _focusWatch;
};

} // namespace korvel
