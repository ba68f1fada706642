/*
 * Shows the signed-in user's account and opens the dialogs that change its PIN and recovery
 * question. The constructor builds the widgets once; refresh then derives every text, colour and
 * visibility from the current user, first directly and later on each changed signal. The click
 * handlers read the user again, so they work with the row as it is at that moment.
 */
#include "modules/users/presentation/my_account_card.h"

#include "korvel_register_shared/pin_hash.h"
#include "modules/users/presentation/account_security.h"
#include "services/app_services.h"
#include "services/current_user_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

MyAccountCard::MyAccountCard(AppServices& services, QWidget* parent)
    : QFrame(parent)
    , _services(services)
    , _title(new QLabel)
    , _warning(new QLabel)
    , _changePin(new QPushButton(QStringLiteral("Cambiar mi PIN")))
    , _question(new QPushButton)
{
    setObjectName(QStringLiteral("myAccountCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    _title->setObjectName(QStringLiteral("myAccountTitleLabel"));
    _title->setStyleSheet(QStringLiteral("font-weight: 700; color: palette(text);"));
    layout->addWidget(_title);
    _warning->setObjectName(QStringLiteral("factoryPinWarningLabel"));
    _warning->setStyleSheet(QStringLiteral("color: #FF8A00; font-size: 12px;"));
    _warning->setWordWrap(true);
    layout->addWidget(_warning);
    auto* buttons = new QHBoxLayout;
    _changePin->setObjectName(QStringLiteral("changeMyPinButton"));
    _question->setObjectName(QStringLiteral("mySecurityQuestionButton"));
    buttons->addWidget(_changePin);
    buttons->addWidget(_question);
    buttons->addStretch();
    layout->addLayout(buttons);

    // With no user loaded this passes an empty optional, and changeMyPin falls back to the current
    // user's id.
    connect(_changePin, &QPushButton::clicked, this,
            [this] { changeMyPin(this, _services, _services.currentUser().currentUser()); });
    connect(_question, &QPushButton::clicked, this, [this] {
        if (const auto& user = _services.currentUser().currentUser())
            configureUserSecurityQuestion(this, _services, *user);
    });
    connect(&services.currentUser(), &CurrentUserState::changed, this, &MyAccountCard::refresh);
    refresh();
}

bool MyAccountCard::showsFactoryPinWarning() const
{
    // Asks for the explicit hidden flag rather than isVisible(), which would be false whenever the
    // card or a window around it is not on screen.
    return !_warning->isHidden();
}

void MyAccountCard::refresh()
{
    const auto& user = _services.currentUser().currentUser();
    _title->setText(QStringLiteral("Mi cuenta — ") + (user ? user->name : QStringLiteral("—")));
    // The user is tested first, because without one there is no hash to compare; the card then
    // shows no warning.
    const bool temporary = user && PinHash::isTemporary(user->pinHash, _services.factoryPin());
    _warning->setText(QStringLiteral("Tu PIN sigue siendo el de fábrica (") + _services.factoryPin()
                      + QStringLiteral("). Cualquiera que lo sepa puede entrar como administrador — cámbialo abajo."));
    _warning->setVisible(temporary);
    // The selector needs the object name: QLabel derives from QFrame, so a plain QFrame rule would
    // draw the border around the labels too.
    setStyleSheet(QStringLiteral("QFrame#myAccountCard { border: 2px solid %1; border-radius: 16px; }")
                      .arg(temporary ? QStringLiteral("#FF8A00") : QStringLiteral("rgba(22, 139, 255, 0.2)")));
    // Configuring a question needs a user row, so the button disappears without one.
    _question->setVisible(user.has_value());
    // A stored question made of spaces counts as none, and the button then offers to configure
    // one.
    const bool hasQuestion = user && user->securityQuestion && !user->securityQuestion->trimmed().isEmpty();
    _question->setText(hasQuestion ? QStringLiteral("Mi pregunta de seguridad")
                                   : QStringLiteral("Configurar mi pregunta de seguridad"));
}

} // namespace korvel
