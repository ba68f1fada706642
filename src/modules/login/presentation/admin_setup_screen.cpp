/*
 * Builds the form that replaces the factory PIN and, where AdminSetup asks for it, also takes a
 * security question. Both parts are created once in the constructor, and refresh() shows or hides
 * them when the current user or the business profile changes. save() asks currentParts() again, so
 * validation follows the state at that moment. The input goes from the four line edits into an
 * AdminSetup::Form, through validate() and on to submit(), whose result arrives later through
 * deliver().
 */
#include "modules/login/presentation/admin_setup_screen.h"

#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/centred_column.h"
#include "shared/widgets/pin_field.h"
#include "shared/widgets/role_labels.h"
#include "shared/widgets/snack_bar.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

// The widgets made in the initializer list start without a parent. Adding them to a layout below
// gives them one, and with it an owner, so a new member widget has to be added to a layout too.
AdminSetupScreen::AdminSetupScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _title(new QLabel)
    , _notice(new QLabel)
    , _pinPart(new QWidget)
    , _questionPart(new QWidget)
    , _newPin(createPinField(QStringLiteral("newPinLineEdit")))
    , _confirmation(createPinField(QStringLiteral("confirmPinLineEdit")))
    , _question(new QLineEdit)
    , _answer(new QLineEdit)
    , _error(new QLabel)
    , _saveButton(new BusyButton(QStringLiteral("Guardar y continuar")))
{
    setObjectName(QStringLiteral("adminSetupScreen"));
    QVBoxLayout* layout = centredColumn(this, 460);
    layout->addStretch();
    auto* icon = new QLabel;
    icon->setPixmap(iconPixmap(style()->standardIcon(QStyle::SP_VistaShield), 56));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    _title->setObjectName(QStringLiteral("setupTitleLabel"));
    _title->setProperty("role", QStringLiteral("title"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    layout->addWidget(_title);
    auto* noticeFrame = new QFrame;
    noticeFrame->setFrameShape(QFrame::StyledPanel);
    auto* noticeLayout = new QVBoxLayout(noticeFrame);
    _notice->setObjectName(QStringLiteral("noticeLabel"));
    _notice->setWordWrap(true);
    noticeLayout->addWidget(_notice);
    layout->addWidget(noticeFrame);

    // The PIN labels and fields share one container, so refresh() can hide them with a single
    // call. The zero margins keep them in line with the rest of the column.
    auto* pinLayout = new QVBoxLayout(_pinPart);
    pinLayout->setContentsMargins(0, 0, 0, 0);
    pinLayout->addWidget(headingLabel(QStringLiteral("Cambia tu PIN de fábrica")));
    pinLayout->addWidget(new QLabel(QStringLiteral("PIN nuevo")));
    pinLayout->addWidget(_newPin);
    pinLayout->addWidget(new QLabel(QStringLiteral("Confirma el PIN nuevo")));
    pinLayout->addWidget(_confirmation);
    layout->addWidget(_pinPart);

    auto* questionLayout = new QVBoxLayout(_questionPart);
    questionLayout->setContentsMargins(0, 0, 0, 0);
    questionLayout->addWidget(headingLabel(QStringLiteral("Pregunta de seguridad")));
    questionLayout->addWidget(new QLabel(QStringLiteral("Pregunta")));
    _question->setObjectName(QStringLiteral("questionLineEdit"));
    _question->setPlaceholderText(QStringLiteral("¿Ciudad donde nació mi primer cliente?"));
    questionLayout->addWidget(_question);
    questionLayout->addWidget(new QLabel(QStringLiteral("Respuesta")));
    _answer->setObjectName(QStringLiteral("answerLineEdit"));
    _answer->setEchoMode(QLineEdit::Password);
    _answer->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    questionLayout->addWidget(_answer);
    layout->addWidget(_questionPart);

    _error->setObjectName(QStringLiteral("setupErrorLabel"));
    _error->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    _error->setWordWrap(true);
    _error->hide();
    layout->addWidget(_error);
    _saveButton->setObjectName(QStringLiteral("saveSetupButton"));
    layout->addWidget(_saveButton);
    layout->addStretch();

    // Enter walks through the fields in order and saves from the last one shown.
    connect(_newPin, &QLineEdit::returnPressed, _confirmation, [this] { _confirmation->setFocus(); });
    connect(_confirmation, &QLineEdit::returnPressed, this, [this] {
        // With the question part hidden the confirmation is the last field, so Enter there saves
        // instead of moving the focus to a field nobody can see.
        if (_questionPart->isVisible())
            _question->setFocus();
        else
            save();
    });
    connect(_question, &QLineEdit::returnPressed, _answer, [this] { _answer->setFocus(); });
    connect(_answer, &QLineEdit::returnPressed, this, &AdminSetupScreen::save);
    connect(_saveButton, &QPushButton::clicked, this, &AdminSetupScreen::save);
    connect(&services.currentUser(), &CurrentUserState::changed, this, &AdminSetupScreen::refresh);
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &AdminSetupScreen::refresh);
    // The two signals above only report later changes, so the first state has to be applied by
    // hand.
    refresh();
    setFocusProxy(_newPin);
}

// Decides which parts the form needs from the current user, the business profile and the factory
// PIN. Nothing is cached: refresh() and save() each get a fresh answer.
AdminSetup::Parts AdminSetupScreen::currentParts() const
{
    const std::optional<User>& user = _services.currentUser().currentUser();
    // Without a loaded user there is no role or hash to judge by, so just the PIN part is asked
    // for.
    if (!user)
        return {.pin = true, .question = false};
    return AdminSetup::partsFor(*user, _services.businessProfile().profile(), _services.factoryPin());
}

// The title follows the role while the notice follows the parts. An owner who needs no question
// therefore sees the owner title together with the notice about the temporary PIN.
void AdminSetupScreen::refresh()
{
    const AdminSetup::Parts parts = currentParts();
    const std::optional<User>& user = _services.currentUser().currentUser();
    const bool owner = user && user->role == u"owner";
    _title->setText(owner ? QStringLiteral("Configurar cuenta del Dueño") : QStringLiteral("Crea tu PIN personal"));
    _notice->setText(parts.question ? QStringLiteral("Guarda esta información en un lugar seguro. Si olvidas tu PIN, "
                                                     "la pregunta de seguridad permite recuperar el acceso al punto "
                                                     "de venta.")
                                    : QStringLiteral("El PIN ") + _services.factoryPin()
                             + QStringLiteral(" es temporal. Crea uno personal para continuar."));
    _pinPart->setVisible(parts.pin);
    _questionPart->setVisible(parts.question);
}

// An empty message hides the label, which is how save() clears an earlier error.
void AdminSetupScreen::showError(const QString& message)
{
    _error->setText(message);
    _error->setVisible(!message.isEmpty());
}

void AdminSetupScreen::save()
{
    // Enter in a field reaches save() without going through the button, so the busy state is
    // checked here to keep a second submit from starting.
    if (_saveButton->isBusy())
        return;
    const AdminSetup::Form form {_newPin->text(), _confirmation->text(), _question->text(), _answer->text()};
    // An empty optional means that the form passed. On an error the method returns before the
    // button turns busy, so the user can correct the fields and try again.
    if (const std::optional<QString> error = AdminSetup::validate(currentParts(), form, _services.factoryPin())) {
        showError(*error);
        return;
    }
    showError({});
    _saveButton->setBusy(true, QStringLiteral("Guardando..."));
    // The id and the factory PIN are copied before the asynchronous work starts, so a later change
    // of user does not alter what is submitted.
    const QString userId = _services.currentUser().currentUserId();
    const QString factoryPin = _services.factoryPin();
    // Both callbacks have to release the button, or the form would stay locked. Success does
    // nothing more here: this screen does not navigate, and the typed text stays in the fields.
    deliver(
        AdminSetup::submit(_services.db(), userId, form, factoryPin), this, [this] { _saveButton->setBusy(false); },
        [this](const KorvelError& error) {
            _saveButton->setBusy(false);
            showError(error.message());
        });
}

} // namespace korvel
