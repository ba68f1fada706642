/*
 * Builds two dialogs with which users change their PIN or set their recovery question. Both open
 * without blocking, so the functions return while the dialog is still on screen and the rest
 * happens in lambdas connected to it. Saving disables the dialog, hands the write to
 * UserSecretWrites, and then either closes the dialog with a snack bar or enables it again with
 * the error. The services are captured by reference and must outlive the dialog.
 */
#include "modules/users/presentation/account_security.h"

#include "korvel_register_shared/pin_hash.h"
#include "repositories/user_secret_writes.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/pin_field.h"
#include "shared/widgets/snack_bar.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

QDialog* newDialog(QWidget* context, const QString& objectName, const QString& title)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    // The dialog frees itself once closed, so callers keep no pointer to it beyond its own
    // lambdas.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(380);
    return dialog;
}

// Caption and field are created without a parent; the dialog takes ownership of them when the
// layout adds them. The field is returned so that callers can keep it in one expression.
QLineEdit* addField(QVBoxLayout* layout, const QString& caption, QLineEdit* field)
{
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    return field;
}

} // namespace

void changeMyPin(QWidget* context, AppServices& services, const std::optional<User>& user)
{
    // A given user wins over the signed-in one; with neither there is no id to change, and no
    // dialog opens.
    const QString userId = user ? user->id : services.currentUser().currentUserId();
    if (userId.isEmpty())
        return;
    QDialog* dialog = newDialog(context, QStringLiteral("changeMyPinDialog"), QStringLiteral("Cambiar mi PIN"));
    auto* layout = new QVBoxLayout(dialog);
    QLineEdit* current
        = addField(layout, QStringLiteral("PIN actual"), createPinField(QStringLiteral("currentPinLineEdit")));
    QLineEdit* next = addField(layout, QStringLiteral("PIN nuevo"), createPinField(QStringLiteral("newPinLineEdit")));
    auto* error = new QLabel;
    error->setObjectName(QStringLiteral("pinErrorLabel"));
    error->setStyleSheet(QStringLiteral("color: #FF3D8B;"));
    error->setWordWrap(true);
    error->hide();
    layout->addWidget(error);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // ActionRole neither accepts nor rejects by itself, so pressing it leaves the dialog open
    // until the write has succeeded.
    QPushButton* save = buttons->addButton(QStringLiteral("Guardar"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("saveButton"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    save->setDefault(true); // once inside the dialog, so Enter presses it

    // The calling widget may be destroyed while the dialog or the write is pending; the guarded
    // pointer then turns null and the snack bar is skipped.
    const QPointer<QWidget> caller(context);
    const auto submit = [&services, dialog, current, next, error, userId, caller] {
        // A disabled dialog means a write is already under way, so a second submit is dropped.
        if (!dialog->isEnabled())
            return;
        // Spaces around a PIN do not count: " 1234 " is sent as "1234". Its length is not checked
        // here; a refusal comes back from the store.
        const QString currentPin = current->text().trimmed();
        const QString newPin = next->text().trimmed();
        dialog->setEnabled(false);
        // Every failure path goes through here, because the dialog was disabled before the write
        // and would otherwise stay locked. Captures are copies, as the result callbacks keep this
        // lambda after submit has returned.
        const auto showError = [dialog, error](const QString& message) {
            dialog->setEnabled(true);
            error->setText(message);
            error->show();
        };
        const auto failed = [showError](const KorvelError& failure) { showError(failure.message()); };
        const ActingParty acting = services.db().currentActing();
        // The write can complete and still refuse the change: an empty string means stored, any
        // other text is the reason to show. Errors of the operation itself go to failed instead.
        const auto stored = [dialog, caller, showError](const QString& refusal) {
            if (!refusal.isEmpty()) {
                showError(refusal);
                return;
            }
            dialog->accept();
            if (caller)
                SnackBar::show(caller, QStringLiteral("PIN actualizado."));
        };
        deliver(UserSecretWrites::changeOwnPin(services.db(), acting, userId, currentPin, newPin), dialog, stored,
                failed);
    };
    QObject::connect(save, &QPushButton::clicked, dialog, submit);
    // open() returns at once, unlike exec(), so the lambdas above may hold no references to local
    // variables.
    dialog->open();
    current->setFocus();
}

void configureUserSecurityQuestion(QWidget* context, AppServices& services, const User& user,
                                   std::function<void(bool)> done)
{
    QDialog* dialog = newDialog(context, QStringLiteral("securityQuestionDialog"),
                                QStringLiteral("Pregunta de seguridad para ") + user.name);
    // Replaces the 380 set by newDialog.
    dialog->setMinimumWidth(440);
    auto* layout = new QVBoxLayout(dialog);
    auto* note = new QLabel(QStringLiteral("Elige algo que solo tú recuerdes. Si olvidas tu PIN, esta pregunta te "
                                           "permitirá recuperar el acceso."));
    note->setProperty("role", QStringLiteral("muted"));
    note->setStyleSheet(QStringLiteral("font-size: 12px;"));
    note->setWordWrap(true);
    layout->addWidget(note);
    // An existing question is filled in for editing, but the answer field starts empty, so Save
    // stays disabled until an answer is typed again.
    auto* question = addField(layout, QStringLiteral("Pregunta personal"),
                              new QLineEdit(user.securityQuestion.value_or(QString())));
    question->setObjectName(QStringLiteral("questionLineEdit"));
    question->setPlaceholderText(QStringLiteral("Ej. Nombre de mi primera mascota"));
    auto* answer = addField(layout, QStringLiteral("Respuesta secreta"), new QLineEdit);
    answer->setObjectName(QStringLiteral("answerLineEdit"));
    answer->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(QStringLiteral("Guardar"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("saveButton"));
    layout->addWidget(buttons);
    save->setDefault(true);
    const auto refresh = [question, answer, save] {
        // Text of spaces alone counts as empty in both fields.
        save->setEnabled(!question->text().trimmed().isEmpty() && !answer->text().trimmed().isEmpty());
    };
    // textChanged has not fired yet, so the initial state of Save must be set by hand.
    refresh();
    QObject::connect(question, &QLineEdit::textChanged, dialog, refresh);
    QObject::connect(answer, &QLineEdit::textChanged, dialog, refresh);

    // Shared between the success callback, which sets it, and the finished handler, which reads it
    // after this function has returned.
    auto saved = std::make_shared<bool>(false);
    const QPointer<QWidget> caller(context);
    const QString userId = user.id;
    const auto submit = [&services, dialog, question, answer, save, userId, caller, saved] {
        if (!save->isEnabled() || !dialog->isEnabled())
            return;
        // The texts are passed on as typed; trimming is used above just to tell whether they are
        // blank.
        const QString typedQuestion = question->text();
        const QString typedAnswer = answer->text();
        dialog->setEnabled(false);
        deliver(
            UserSecretWrites::setSecurityQuestion(services.db(), services.db().currentActing(), userId, typedQuestion,
                                                  typedAnswer),
            dialog,
            [dialog, caller, saved] {
                *saved = true;
                // accept() emits finished synchronously, so the flag must be set before it; in the
                // reverse order done would receive false after a successful save.
                dialog->accept();
                if (caller)
                    SnackBar::show(caller, QStringLiteral("Pregunta de seguridad personal guardada."));
            },
            [dialog](const KorvelError& failure) {
                dialog->setEnabled(true);
                SnackBar::showError(dialog, failure.message());
            });
    };
    QObject::connect(save, &QPushButton::clicked, dialog, submit);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // finished covers every way out, including Escape and the window's close button, so done is
    // called in one place. It may be an empty function, and calling that would throw.
    QObject::connect(dialog, &QDialog::finished, dialog, [saved, done](int) {
        if (done)
            done(*saved);
    });
    dialog->open();
    question->setFocus();
}

} // namespace korvel
