#pragma once

#include "database/tables/business_profiles_table.h"
#include "database/tables/users_table.h"

#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvel {

class AppServices;
class BusyButton;

/**
 * "Recuperar acceso local": an administrative user answers a security question (their own, else the
 * business one) and sets a new PIN. Accepted when the PIN was set; a wrong answer, or one refused by
 * the attempt limit, shows "La respuesta no coincide." and changes nothing.
 */
class LocalRecoveryDialog : public QDialog
{
    Q_OBJECT

public:
    LocalRecoveryDialog(AppServices& services, std::optional<BusinessProfile> profile, std::vector<User> users,
                        QWidget* parent = nullptr);

private:
    const User* selectedUser() const;
    void updateQuestion();
    void updateAvailability();
    void recover();

    AppServices& _services;
    std::optional<BusinessProfile> _profile;
    std::vector<User> _users;
    QComboBox* _userBox;
    QLabel* _question;
    QLineEdit* _answer;
    QLineEdit* _newPin;
    QLabel* _error;
    BusyButton* _resetButton;
    QPushButton* _cancelButton;
    bool _busy = false;
};

/**
 * The login's "Recuperar acceso": the recovery dialog when the business question is configured and an
 * active administrator exists, else the explanation that recovery is not configured. @p onReset runs
 * after a PIN was set.
 */
void showAccountRecovery(QWidget* context, AppServices& services, std::function<void()> onReset);

} // namespace korvel
