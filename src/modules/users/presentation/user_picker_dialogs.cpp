/*
 * Provides the dialogs for choosing a user, confirming a PIN and creating a user, and chains them
 * for handing over a shift. None of them blocks: each function opens a dialog and returns, and the
 * result comes through a callback. Because dialogs delete themselves on closing and database
 * answers arrive later, the callbacks hold guarded pointers and shared flags instead of relying on
 * a dialog still being there. In the shift chain the first list stays open underneath until a
 * person is settled, so a failed or cancelled step returns to it.
 */
#include "modules/users/presentation/user_picker_dialogs.h"

#include "repositories/pin_check_read.h"
#include "repositories/user_secret_writes.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/pin_field.h"
#include "shared/widgets/snack_bar.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace korvel {

namespace {

// Stored as the id of the "Nuevo cajero" row. It must not match a real user id: the lookup is
// meant to miss, and that miss is what reports no user.
const QString newCashierItem = QStringLiteral("__new_cashier__");

// The title must be set here, before titledLayout() copies it into the heading.
QDialog* newDialog(QWidget* context, const QString& objectName, const QString& title)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

/**
 * The dialog's layout, headed by its title in bold: without a window manager there is no title bar, and
 * the title says whose PIN is asked or what the list is for.
 */
QVBoxLayout* titledLayout(QDialog* dialog)
{
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(dialog->windowTitle());
    heading->setObjectName(QStringLiteral("dialogTitleLabel"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    return layout;
}

/**
 * Adds "Cancelar" and, when @p acceptText is given, the default button with that text to the end of
 * @p layout. The box joins the dialog before its default is marked: a default marked earlier is never
 * registered with the dialog, which then makes "Cancelar" the default.
 */
QPushButton* addActions(QDialog* dialog, QVBoxLayout* layout, const QString& acceptText,
                        QDialogButtonBox::ButtonRole acceptRole = QDialogButtonBox::AcceptRole)
{
    auto* buttons = new QDialogButtonBox;
    layout->addWidget(buttons);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QPushButton* accept = nullptr;
    if (!acceptText.isEmpty()) {
        accept = buttons->addButton(acceptText, acceptRole);
        accept->setDefault(true);
    } else {
        // A dialog without a default makes its first button one: Enter on a list row would choose the
        // row and then press "Cancelar", closing the list with the PIN dialog the row opened.
        cancel->setAutoDefault(false);
    }
    // A button with ActionRole triggers neither of these signals, so it leaves the dialog open
    // until its own handler closes it. "Cancelar" has the reject role and closes every dialog
    // built here.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Null when no accept text was given.
    return accept;
}

/**
 * A list of users to choose from; @p onChosen receives the row and the dialog, which stays open until
 * the caller closes it. With @p offerNewCashier a last row "Nuevo cajero" gives nothing.
 */
QDialog* userListDialog(QWidget* context, AppServices& services, const QString& title, bool adminsOnly,
                        bool offerNewCashier, std::function<void(QDialog*, const std::optional<User>&)> onChosen)
{
    QDialog* dialog = newDialog(context, QStringLiteral("userPickerDialog"), title);
    dialog->setFixedWidth(360);
    QVBoxLayout* layout = titledLayout(dialog);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("userListWidget"));
    auto* view = new AsyncView(list);
    layout->addWidget(view);
    addActions(dialog, layout, {});
    // Shared by the two handlers below: the watch replaces the rows and the activation looks the
    // chosen one up. It lives as long as either handler does.
    auto users = std::make_shared<std::vector<User>>();
    // Bound to the dialog, so the list follows changes to the users for as long as it is open.
    services.db().watch<std::vector<User>>(
        UserRepository::watchedTables(), dialog,
        [adminsOnly](Repositories& repositories) {
            return adminsOnly ? repositories.users().activeAdmins() : repositories.users().active();
        },
        [list, view, users, offerNewCashier, dialog](const std::vector<User>& rows) {
            *users = rows;
            list->clear();
            for (const User& user : rows) {
                auto* item = new QListWidgetItem(dialog->style()->standardIcon(QStyle::SP_DirHomeIcon), user.name);
                item->setData(Qt::UserRole, user.id);
                list->addItem(item);
            }
            // Added on every refresh, since the list was cleared, and present even when there are
            // no users to list.
            if (offerNewCashier) {
                auto* item = new QListWidgetItem(dialog->style()->standardIcon(QStyle::SP_FileDialogNewFolder),
                                                 QStringLiteral("Nuevo cajero"));
                item->setData(Qt::UserRole, newCashierItem);
                list->addItem(item);
            }
            // Together with the focus below, this lets Enter pick the first row straight away.
            // Each refresh moves the selection back there.
            list->setCurrentRow(0);
            view->showContent();
            list->setFocus();
        },
        [view](const KorvelError& error) { view->showError(error.message()); });
    QObject::connect(list, &QListWidget::itemActivated, dialog, [dialog, users, onChosen](QListWidgetItem* item) {
        const QString id = item->data(Qt::UserRole).toString();
        // The row carries just an id; the whole user comes from the latest rows. The "Nuevo
        // cajero" id is not among them and yields nullopt.
        const auto user = std::find_if(users->begin(), users->end(), [&id](const User& row) { return row.id == id; });
        const std::optional<User> chosen = user == users->end() ? std::nullopt : std::optional<User>(*user);
        // After the Enter that chose the row has gone its way: it travels on to this dialog, which would
        // press the default button of the PIN or name dialog the choice opens (an empty PIN, a failed
        // attempt counted against the user).
        QMetaObject::invokeMethod(
            dialog, [dialog, chosen, onChosen] { onChosen(dialog, chosen); }, Qt::QueuedConnection);
    });
    // Returned unopened: the caller may still connect to it and has to open it.
    return dialog;
}

} // namespace

// Asks for the PIN of one user and reports whether it was right. Cancelling reports false without
// touching the database. After a confirmation the answer comes later, once the PIN data has been
// read and the attempt recorded.
void promptPinFor(QWidget* context, AppServices& services, const User& user, std::function<void(bool)> done)
{
    QDialog* dialog = newDialog(context, QStringLiteral("pinPromptDialog"), QStringLiteral("PIN de ") + user.name);
    QVBoxLayout* layout = titledLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("PIN")));
    QLineEdit* pin = createPinField(QStringLiteral("pinLineEdit"));
    layout->addWidget(pin);
    addActions(dialog, layout, QStringLiteral("Confirmar"));
    QObject::connect(pin, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    const QString userId = user.id;
    // Becomes null if the calling widget is destroyed before the database answers, so the error
    // message is not shown on a dead widget.
    const QPointer<QWidget> caller(context);
    QObject::connect(dialog, &QDialog::finished, context, [&services, dialog, pin, userId, caller, done](int result) {
        if (result != QDialog::Accepted) {
            done(false);
            return;
        }
        // Read now, while the field exists; the dialog is gone by the time the check completes.
        const QString typed = pin->text();
        // No register on these rows: the PIN proves a person, not a login at this device.
        const ActingParty nobody {QString(), QString()};
        // Two steps in sequence: the first reads what is needed to check the typed PIN, the second
        // records the attempt with that result and returns whether it succeeded. Both run under
        // the same empty acting party.
        deliver(readPinCheck(services.db(), nobody, userId, typed), caller.data(),
                [&services, nobody, typed, caller, done](const PinCheckRead& checked) {
                    deliver(services.db().runAs(nobody,
                                                [checked, typed](Repositories& repositories) {
                                                    return repositories.users().recordPinLogin(
                                                        checked.first, checked.second, typed);
                                                }),
                            caller.data(), [caller, done](bool ok) {
                                if (!ok && caller)
                                    SnackBar::showError(caller, QStringLiteral("PIN incorrecto"));
                                done(ok);
                            });
                });
        (void)dialog;
    });
    dialog->open();
    pin->setFocus();
}

// Creates a user from a name and, where allowed, a role. The callback gets the new user, or
// nullopt when the dialog is dismissed. An acting user id, when given, replaces the signed-in user
// as the creator.
void promptCreateCashier(QWidget* context, AppServices& services, bool allowRoleSelection, UserChoice done,
                         const std::optional<QString>& actingUserId)
{
    QDialog* dialog = newDialog(context, QStringLiteral("createUserDialog"),
                                allowRoleSelection ? QStringLiteral("Nuevo usuario") : QStringLiteral("Nuevo cajero"));
    QVBoxLayout* layout = titledLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Nombre")));
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("nameLineEdit"));
    layout->addWidget(name);
    QComboBox* role = nullptr;
    // The owner role is not on offer here. Without the list, role stays null and the new user
    // becomes a cashier.
    if (allowRoleSelection) {
        layout->addWidget(new QLabel(QStringLiteral("Rol")));
        role = new QComboBox;
        role->setObjectName(QStringLiteral("roleComboBox"));
        role->addItem(QStringLiteral("Gerente"), QStringLiteral("manager"));
        role->addItem(QStringLiteral("Administrador"), QStringLiteral("administrator"));
        role->addItem(QStringLiteral("Inventarios"), QStringLiteral("inventory"));
        role->addItem(QStringLiteral("Cajero"), QStringLiteral("cashier"));
        // Index 3 is the fourth entry, "Cajero", so the starting choice is the same as when no
        // list is shown.
        role->setCurrentIndex(3);
        layout->addWidget(role);
    }
    auto* note = new QLabel(QStringLiteral("Se creará con el PIN temporal ") + services.factoryPin()
                            + QStringLiteral(" y deberá cambiarlo al iniciar sesión."));
    note->setWordWrap(true);
    layout->addWidget(note);
    // "Crear" checks the name itself: an empty one keeps the dialog open.
    QPushButton* create = addActions(dialog, layout, QStringLiteral("Crear"), QDialogButtonBox::ActionRole);
    create->setObjectName(QStringLiteral("createButton"));

    // Shared between the creation and the rejected() handler, so that a finished creation is not
    // also reported as a dismissal.
    auto finished = std::make_shared<bool>(false);
    const auto create_ = [&services, dialog, name, role, actingUserId, done, finished] {
        const QString trimmed = name->text().trimmed();
        // A disabled dialog means a creation is already running. Enter in the name field and the
        // "Crear" button both lead here, and this keeps a second trigger from creating the user
        // twice.
        if (trimmed.isEmpty() || !dialog->isEnabled())
            return;
        const QString roleKey = role ? role->currentData().toString() : QStringLiteral("cashier");
        // Starts from the signed-in party and swaps just the user id, so the rest of the acting
        // party stays as it was.
        ActingParty acting = services.db().currentActing();
        if (actingUserId)
            acting.userId = *actingUserId;
        // Disabled until the answer arrives. A refusal enables it again with the name intact for
        // another try; success closes it.
        dialog->setEnabled(false);
        deliver(
            UserSecretWrites::createUser(services.db(), acting, trimmed, roleKey), dialog,
            [dialog, done, finished](const User& user) {
                *finished = true;
                // Closed before the callback runs, so whatever the callback opens or closes comes
                // after this dialog.
                dialog->accept();
                done(user);
            },
            [dialog](const KorvelError& error) {
                dialog->setEnabled(true);
                SnackBar::showError(dialog, error.message());
            });
    };
    QObject::connect(create, &QPushButton::clicked, dialog, create_);
    QObject::connect(name, &QLineEdit::returnPressed, dialog, create_);
    QObject::connect(dialog, &QDialog::rejected, context, [done, finished] {
        if (!*finished)
            done(std::nullopt);
    });
    dialog->open();
    name->setFocus();
}

// Picks who takes the shift. An existing user confirms with their own PIN. A new cashier needs an
// administrator: the signed-in one, or one who confirms with a PIN. The callback gets the user, or
// nullopt when the first list is dismissed.
void pickUserWithPin(QWidget* context, AppServices& services, UserChoice done)
{
    auto settled = std::make_shared<bool>(false);
    // The common end of both paths: marks the choice as settled, closes the first list and reports
    // the user.
    const auto finish = [settled, done](QDialog* dialog, const std::optional<User>& user) {
        *settled = true;
        dialog->accept();
        done(user);
    };
    QDialog* picker
        = userListDialog(context, services, QStringLiteral("¿Quién recibe el turno?"), false, true,
                         [&services, finish](QDialog* dialog, const std::optional<User>& chosen) {
                             // The PIN and creation results arrive later, when the list may
                             // already have been closed; each step checks this pointer before
                             // going on.
                             const QPointer<QDialog> open(dialog);
                             if (chosen) {
                                 promptPinFor(dialog, services, *chosen, [open, finish, chosen](bool ok) {
                                     // After a wrong PIN or a cancelled prompt nothing is
                                     // reported, and the list stays open for another choice.
                                     if (ok && open)
                                         finish(open, chosen);
                                 });
                                 return;
                             }
                             // Opens the creation dialog in the name of the given administrator.
                             // Its parent is the first list and not the administrator list, which
                             // is closing by then. Cancelling the creation leads back to the first
                             // list.
                             const auto createAs = [&services, open, finish](const std::optional<QString>& adminId) {
                                 if (!open)
                                     return;
                                 promptCreateCashier(
                                     open, services, false,
                                     [open, finish](const std::optional<User>& created) {
                                         if (created && open)
                                             finish(open, created);
                                     },
                                     adminId);
                             };
                             // An administrator who is signed in creates the cashier directly,
                             // without entering a PIN.
                             if (services.currentUser().isAdmin()) {
                                 createAs(services.currentUser().currentUserId());
                                 return;
                             }
                             // A cashier cannot create users: an administrator present confirms with their PIN.
                             QDialog* admins = userListDialog(
                                 dialog, services, QStringLiteral("Autoriza un administrador"), true, false,
                                 [&services, createAs](QDialog* adminDialog, const std::optional<User>& admin) {
                                     if (!admin)
                                         return;
                                     const QPointer<QDialog> adminOpen(adminDialog);
                                     promptPinFor(adminDialog, services, *admin, [adminOpen, createAs, admin](bool ok) {
                                         if (!ok || !adminOpen)
                                             return;
                                         // The administrator list has done its work and closes
                                         // first; the creation dialog then opens over the first
                                         // list. The id passed on makes the confirming
                                         // administrator, not the signed-in cashier, the creator.
                                         adminOpen->accept();
                                         createAs(admin->id);
                                     });
                                 });
                             admins->open();
                         });
    // Only dismissing the first list ends the whole choice without a user; cancelling a later
    // dialog does not reach this handler.
    QObject::connect(picker, &QDialog::rejected, context, [settled, done] {
        if (!*settled)
            done(std::nullopt);
    });
    picker->open();
}

} // namespace korvel
