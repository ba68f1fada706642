#pragma once

#include "modules/settings/application/settings_entries.h"

#include <QWidget>
#include <functional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvel {

class AppServices;

/**
 * The "Configuración" tab: who is signed in, the welcome tour and, for administrative users, the cash
 * count mode and one entry per settings screen. Each entry opens its screen as a full page on top of the
 * main window. Follows the user, the role and the modules as they change.
 */
class SettingsHubScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsHubScreen(AppServices& services, QWidget* parent = nullptr);

    /** What "Recorrido de bienvenida" runs: by default it clears the dismissal and opens the welcome dialog. */
    void setTourAction(std::function<void()> action) { _tourAction = std::move(action); }

private:
    void refresh();
    void restyle();
    void refreshEntries();
    void refreshCashCountMode();
    void chooseCashCountMode(const QString& mode);
    void openScreen(QWidget* screen);
    QWidget* buildCashCountCard();
    QPushButton* entryButton(const QString& objectName, const QString& title, const QString& subtitle);

    AppServices& _services;
    std::function<void()> _tourAction;
    QLabel* _userInitial;
    QLabel* _userName;
    QLabel* _userRole;
    QWidget* _adminSection;
    QLabel* _notAdminText;
    QButtonGroup* _modeGroup;
    QLabel* _modeExplanation;
    QPushButton* _denominations;
    QVBoxLayout* _entries;
    std::vector<SettingsEntry> _shownEntries;
};

} // namespace korvel
