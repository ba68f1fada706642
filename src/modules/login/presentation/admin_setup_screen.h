#pragma once

#include "modules/login/application/admin_setup.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace korvel {

class AppServices;
class BusyButton;

/**
 * The first-PIN screen: "Crea tu PIN personal", and for an owner without the business recovery question
 * "Configurar cuenta del Dueño" with that question too. Errors show below the fields and nothing is
 * written until every check passes; then PIN and question are stored together.
 */
class AdminSetupScreen : public QWidget
{
    Q_OBJECT

public:
    explicit AdminSetupScreen(AppServices& services, QWidget* parent = nullptr);

private:
    AdminSetup::Parts currentParts() const;
    void refresh();
    void save();
    void showError(const QString& message);

    AppServices& _services;
    QLabel* _title;
    QLabel* _notice;
    QWidget* _pinPart;
    QWidget* _questionPart;
    QLineEdit* _newPin;
    QLineEdit* _confirmation;
    QLineEdit* _question;
    QLineEdit* _answer;
    QLabel* _error;
    BusyButton* _saveButton;
};

} // namespace korvel
