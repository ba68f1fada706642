#pragma once

#include "database/tables/users_table.h"

#include <QStackedWidget>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;
struct LoginCheck;

/**
 * The page of "/home": the login form until a user is let in, then the opening gate (first PIN,
 * register opening, main window) in the same page for the rest of the run.
 *
 * A good PIN is not yet a way in: this device's open shift of another user refuses a non-administrative
 * user, and the user's own open shift on another register is moved here unless that register is live.
 */
class LoginGateScreen : public QStackedWidget
{
    Q_OBJECT

public:
    /** The name of a register connected right now for a device id, or nothing. */
    using LiveRegisterName = std::function<std::optional<QString>(const QString& deviceId)>;

    explicit LoginGateScreen(AppServices& services, QWidget* parent = nullptr);
    ~LoginGateScreen() override;

    /** Where live remote registers are known (none until the LAN host serves them). */
    void setLiveRegisterName(LiveRegisterName lookup) { _liveRegisterName = std::move(lookup); }

    /** The user shown in the drop-down. */
    QString selectedUserId() const;

private:
    struct LoginUsers
    {
        std::vector<User> users;
        /** Some user already chose a personal PIN: the factory PIN is no longer shown. */
        bool anyPersonalPin = true;
    };

    QWidget* buildForm();
    void showUsers(const LoginUsers& users);
    void updateTitle();
    void updateHint();
    void login();
    void afterCheck(const QString& userId, const LoginCheck& check);
    void enter(const QString& userId);
    void showRecovery();
    void refocusPin();
    void onFocusChanged(QWidget* old, QWidget* now);

    AppServices& _services;
    LiveRegisterName _liveRegisterName;
    QWidget* _form = nullptr;
    QLabel* _title = nullptr;
    AsyncView* _usersView = nullptr;
    QLabel* _noUsers = nullptr;
    QWidget* _card = nullptr;
    QComboBox* _userBox = nullptr;
    QLineEdit* _pin = nullptr;
    QLabel* _hint = nullptr;
    BusyButton* _enterButton = nullptr;
    std::vector<User> _users;
    bool _anyPersonalPin = true;
    std::optional<QString> _selectedUserId;
    bool _busy = false;
};

} // namespace korvel
