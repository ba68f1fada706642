#pragma once

#include "database/tables/cash_registers_table.h"
#include "database/tables/users_table.h"

#include <QStackedWidget>
#include <optional>

namespace korvel {

class AppServices;

/**
 * What a signed-in user sees, decided again on every change of the user's row and of this device's
 * open shift: the first-PIN screen while the user's PIN is temporary, the register opening while the
 * device has no open shift, else the main window. None of these screens navigates: each writes to the
 * database, and the change moves the gate on.
 */
class OpeningGate : public QStackedWidget
{
    Q_OBJECT

public:
    explicit OpeningGate(AppServices& services, QWidget* parent = nullptr);

private:
    enum class Step
    {
        Loading,
        Error,
        AdminSetup,
        Opening,
        Main
    };

    void decide();
    void show(Step step, const QString& error = {});

    AppServices& _services;
    bool _userLoaded = false;
    std::optional<User> _user;
    bool _registerLoaded = false;
    std::optional<CashRegister> _register;
    std::optional<QString> _registerError;
    std::optional<Step> _step;
};

} // namespace korvel
