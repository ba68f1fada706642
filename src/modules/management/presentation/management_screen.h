#pragma once

#include "modules/management/application/management_tabs.h"

#include <QWidget>
#include <array>

class QStackedWidget;
class QTabBar;

namespace korvel {

class AppServices;

/**
 * The "Gestión" tab of the main window: nine inner tabs for the catalogue and the stock, F4 to F9 for
 * the first six. A tab the user may not open is drawn faded; landing on one moves the frame to
 * "Productos creados (F6)", which everybody may open. Reaching a tab hands the focus to its search
 * field through the tab's focus request, or to the frame itself.
 *
 * A tab's screen is built the first time the tab is opened and stays alive with the frame: opening
 * "Gestión" builds the screen it lands on, not all nine.
 */
class ManagementScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ManagementScreen(AppServices& services, QWidget* parent = nullptr);

    int currentTab() const;
    /** The inner screen of @p tab, built now if it never was. */
    QWidget* tabScreen(int tab);

    /** Opens @p tab when the user may, and focuses it; otherwise does nothing. */
    void goToTab(int tab);
    /** Hands the focus out as the current tab asks. */
    void focusCurrentTab();

private:
    bool canOpenTab(int tab) const;
    void focusTab(int tab);
    void onTabChanged(int tab);
    void refreshPermissions();
    void bindKeys();
    /** F1 and Escape: close the topmost pushed page when this frame is on one; false otherwise. */
    bool maybePop();

    AppServices& _services;
    ShellAccess _access;
    QTabBar* _tabs;
    QStackedWidget* _views;
    std::array<QWidget*, ManagementTabCount> _screens {};
};

} // namespace korvel
