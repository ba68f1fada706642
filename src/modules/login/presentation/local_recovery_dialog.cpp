/*
 * Lets a user who lost their PIN set a new one by answering a security question.
 * showAccountRecovery() first reads the offer from the database and then opens either an
 * explanation or the LocalRecoveryDialog. In the dialog, the selected user decides the question,
 * and the answer and the new PIN decide whether the reset button is available. recover() submits
 * them and either accepts the dialog, which triggers the caller's onReset, or shows the error and
 * unlocks the form again.
 */
#include "modules/login/presentation/local_recovery_dialog.h"

#include "korvel_register_shared/pin_hash.h"
#include "modules/login/application/account_recovery.h"
#include "services/app_services.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/pin_field.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Opens without blocking: open() returns at once, so the dialog lives on the heap and
// WA_DeleteOnClose frees it when it closes.
void showNotConfigured(QWidget* context)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("recoveryNotConfiguredDialog"));
    dialog->setWindowTitle(QStringLiteral("Recuperar acceso"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(QStringLiteral("La recuperación local no está configurada. Por seguridad, el nombre del "
                                           "negocio no permite restablecer un PIN. Usa otro usuario Dueño o el "
                                           "procedimiento de recuperación autorizado."));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox;
    QPushButton* understood = buttons->addButton(QStringLiteral("Entendido"), QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->open();
    understood->setFocus();
}

} // namespace

// The offer is read asynchronously, so nothing is on screen when this returns. The callback keeps
// a reference to services and the bare context pointer, and both have to outlive the read.
void showAccountRecovery(QWidget* context, AppServices& services, std::function<void()> onReset)
{
    deliver(services.db().run([](Repositories& repositories) { return AccountRecovery::offer(repositories); }), context,
            [context, &services, onReset = std::move(onReset)](const AccountRecovery::Offer& offer) {
                if (!offer.isConfigured()) {
                    showNotConfigured(context);
                    return;
                }
                auto* dialog = new LocalRecoveryDialog(services, offer.profile, offer.admins, context);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                // With context as the receiver, Qt drops the connection if that widget is
                // destroyed first. Cancelling emits rejected instead, so onReset does not run
                // then.
                QObject::connect(dialog, &QDialog::accepted, context, onReset);
                dialog->open();
            });
}

// profile and users are the dialog's own copies, taken from the offer. Changes made in the
// database while it is open do not reach the list or the question.
LocalRecoveryDialog::LocalRecoveryDialog(AppServices& services, std::optional<BusinessProfile> profile,
                                         std::vector<User> users, QWidget* parent)
    : QDialog(parent)
    , _services(services)
    , _profile(std::move(profile))
    , _users(std::move(users))
    , _userBox(new QComboBox)
    , _question(new QLabel)
    , _answer(new QLineEdit)
    , _newPin(createPinField(QStringLiteral("newPinLineEdit")))
    , _error(new QLabel)
    , _resetButton(new BusyButton(QStringLiteral("Restablecer PIN")))
    , _cancelButton(new QPushButton(QStringLiteral("Cancelar")))
{
    setObjectName(QStringLiteral("localRecoveryDialog"));
    setWindowTitle(QStringLiteral("Recuperar acceso local"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* intro
        = new QLabel(QStringLiteral("Selecciona tu usuario e ingresa la respuesta a tu pregunta de seguridad."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(new QLabel(QStringLiteral("Usuario a recuperar")));
    _userBox->setObjectName(QStringLiteral("recoverUserComboBox"));
    // Items are added in the order of _users and nothing reorders them, so a combo box index is
    // also an index into _users. selectedUser() depends on this.
    for (const User& user : _users)
        _userBox->addItem(user.name, user.id);
    layout->addWidget(_userBox);
    _question->setObjectName(QStringLiteral("questionLabel"));
    _question->setStyleSheet(QStringLiteral("font-weight: 700;"));
    _question->setWordWrap(true);
    layout->addWidget(_question);
    layout->addWidget(new QLabel(QStringLiteral("Respuesta")));
    _answer->setObjectName(QStringLiteral("answerLineEdit"));
    _answer->setEchoMode(QLineEdit::Password);
    _answer->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    layout->addWidget(_answer);
    layout->addWidget(new QLabel(QStringLiteral("Nuevo PIN (4 a 12 dígitos)")));
    layout->addWidget(_newPin);
    _error->setObjectName(QStringLiteral("recoveryErrorLabel"));
    _error->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    _error->setWordWrap(true);
    _error->hide();
    layout->addWidget(_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise. Turning that off keeps
    // Enter in a text field from pressing Cancel.
    _cancelButton->setAutoDefault(false);
    _resetButton->setObjectName(QStringLiteral("resetPinButton"));
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_resetButton);
    layout->addLayout(buttons);

    // activated is emitted for a choice made by the user and not for changes made in code, so the
    // first question is set by the direct call further down.
    connect(_userBox, &QComboBox::activated, this, &LocalRecoveryDialog::updateQuestion);
    connect(_answer, &QLineEdit::textChanged, this, &LocalRecoveryDialog::updateAvailability);
    connect(_newPin, &QLineEdit::textChanged, this, &LocalRecoveryDialog::updateAvailability);
    connect(_newPin, &QLineEdit::returnPressed, this, &LocalRecoveryDialog::recover);
    connect(_answer, &QLineEdit::returnPressed, _newPin, [this] { _newPin->setFocus(); });
    connect(_resetButton, &QPushButton::clicked, this, &LocalRecoveryDialog::recover);
    connect(_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    updateQuestion();
    updateAvailability();
    _answer->setFocus();
}

// Returns a pointer into _users, or null when the box is empty and its index is -1. It stays valid
// because _users is not changed after construction.
const User* LocalRecoveryDialog::selectedUser() const
{
    const int index = _userBox->currentIndex();
    return index >= 0 && index < static_cast<int>(_users.size()) ? &_users[static_cast<size_t>(index)] : nullptr;
}

void LocalRecoveryDialog::updateQuestion()
{
    const User* user = selectedUser();
    _question->setText(user ? AccountRecovery::questionFor(*user, _profile)
                            : QStringLiteral("Sin pregunta configurada"));
}

// The button needs an idle dialog, a selected user, an answer that is more than spaces and a PIN
// that is valid once trimmed. An answer of three spaces, for example, trims to nothing and keeps
// it unavailable.
void LocalRecoveryDialog::updateAvailability()
{
    _resetButton->setAvailable(!_busy && selectedUser() && !_answer->text().trimmed().isEmpty()
                               && PinHash::isValidPin(_newPin->text().trimmed()));
}

void LocalRecoveryDialog::recover()
{
    const User* user = selectedUser();
    // Enter in the PIN field calls this directly, so the conditions behind the button are checked
    // again. _busy also stops a second request while the first is running.
    if (_busy || !_resetButton->isAvailable() || !user)
        return;
    _busy = true;
    _error->hide();
    _resetButton->setBusy(true, QStringLiteral("Verificando..."));
    _cancelButton->setEnabled(false);
    // Copies of the input as it is now: the fields stay editable while the request runs. The
    // answer and the PIN are passed on as typed, without trimming.
    const QString userId = user->id;
    const QString answer = _answer->text();
    const QString pin = _newPin->text();
    // Shared by the wrong answer and the database error. _busy has to be cleared before
    // updateAvailability(), which would otherwise keep the button unavailable.
    const auto fail = [this](const QString& message) {
        _busy = false;
        _resetButton->setBusy(false);
        _cancelButton->setEnabled(true);
        _error->setText(message);
        _error->show();
        updateAvailability();
    };
    deliver(
        AccountRecovery::submit(_services.db(), userId, answer, pin), this,
        [this, fail](bool recovered) {
            // On success _busy stays set, since the dialog closes and takes no further input.
            if (recovered)
                accept();
            else
                fail(QStringLiteral("La respuesta no coincide."));
        },
        [fail](const KorvelError& error) { fail(error.message()); });
}

} // namespace korvel
