/*
 * Lists the users in an active and an archived tab and carries out the action picked for one of
 * them. A database watch delivers the rows to showUsers(), which keeps them in _users and rebuilds
 * both tabs; a change of the signed-in user rebuilds them from the same rows. Clicking a tile
 * leads through openUser() to the actions dialog and then to runAction(), which saves at once or
 * asks for more in a second prompt. Writes do not touch _users: their effect comes back through
 * the watch.
 */
#include "modules/users/presentation/user_management_screen.h"

#include "core/access/permissions.h"
#include "korvel_register_shared/pin_hash.h"
#include "modules/users/presentation/my_account_card.h"
#include "modules/users/presentation/owner_activity_screen.h"
#include "modules/users/presentation/user_actions_dialog.h"
#include "modules/users/presentation/user_picker_dialogs.h"
#include "modules/users/presentation/user_tile.h"
#include "repositories/user_secret_writes.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/pin_field.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>

namespace korvel {

namespace {

using Choice = UserActionsDialog::Choice;

// Adds a scrollable tab and returns the empty layout of its page, which fillList() later fills and
// clears. The page belongs to the scroll area and the scroll area to the tabs, so the caller frees
// nothing.
QVBoxLayout* addListTab(QTabWidget* tabs, const QString& objectName, const QString& title)
{
    QScrollArea* scroll = scrollingPage();
    auto* page = new QWidget;
    page->setObjectName(objectName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 96); // room below the last tile for "Nuevo usuario"
    layout->setSpacing(0);
    scroll->setWidget(page);
    tabs->addTab(scroll, title);
    return layout;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(138, 147, 163, 0.25); border: none;"));
    return line;
}

/**
 * A small dialog with "Cancelar" first and a confirm button; @p content goes above the buttons. The
 * confirm button closes it only while @p acceptable (when given) says so.
 */
QDialog* promptDialog(QWidget* parent, const QString& objectName, const QString& title, QWidget* content,
                      const QString& confirmText, const QString& confirmColour = {},
                      std::function<bool()> acceptable = {})
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    // The dialog frees itself after closing, together with the content placed in it. Callers may
    // therefore read their input field in an accepted() handler, but not later.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(400);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title);
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(heading);
    layout->addWidget(content);
    // "Cancelar" first, as in every prompt of this screen.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Keeps Enter from pressing "Cancelar" just because it has the focus.
    cancel->setAutoDefault(false);
    auto* confirm = new QPushButton(confirmText);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    if (!confirmColour.isEmpty())
        confirm->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 4px 14px;").arg(confirmColour));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    // An empty function counts as no condition and accepts at once. When the condition fails, the
    // dialog stays open with the input as typed.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, acceptable] {
        if (!acceptable || acceptable())
            dialog->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addLayout(buttons);
    // Only once the button is inside the dialog does the dialog take it as its Enter button.
    confirm->setDefault(true);
    // Returned unopened, so that the caller can connect accepted() first and then open it.
    return dialog;
}

// The field becomes a child of the box, and later of the dialog that takes the box; the caller
// keeps a plain pointer for reading it.
QWidget* fieldBox(const QString& caption, QLineEdit* field)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    return box;
}

// Lets a long question, such as one containing a long user name, break over several lines instead
// of widening the dialog.
QLabel* wrapped(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The widgets are made first and the watch is started last, because its handlers use _view and
// both tab layouts. The services are held by reference and must outlive the screen.
UserManagementScreen::UserManagementScreen(AppServices& services, PageFactory teamActivity, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _teamActivity(std::move(teamActivity))
    , _view(new AsyncView)
    , _tabs(new QTabWidget)
    , _activeLayout(nullptr)
    , _archivedLayout(nullptr)
    , _accountCard(new MyAccountCard(services))
    , _teamActivityButton(new QPushButton(QStringLiteral("Actividad del equipo")))
{
    // The default page captures the services and not the screen, so the factory depends on nothing
    // in this object.
    if (!_teamActivity)
        _teamActivity = [&services] { return new OwnerActivityScreen(services); };
    setObjectName(QStringLiteral("userManagementScreen"));
    setProperty("korvelPage", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Usuarios"));
    title->setProperty("role", QStringLiteral("heading"));
    header->addWidget(title);
    header->addStretch();
    _teamActivityButton->setObjectName(QStringLiteral("teamActivityButton"));
    header->addWidget(_teamActivityButton);
    layout->addLayout(header);

    _tabs->setObjectName(QStringLiteral("userTabs"));
    _activeLayout = addListTab(_tabs, QStringLiteral("activeUsersPage"), QStringLiteral("Activos"));
    _archivedLayout = addListTab(_tabs, QStringLiteral("archivedUsersPage"), QStringLiteral("Archivados"));
    _view->setContent(_tabs);
    layout->addWidget(_view, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    auto* create = new QPushButton(QStringLiteral("+  Nuevo usuario"));
    create->setObjectName(QStringLiteral("newUserButton"));
    create->setProperty("primary", true);
    footer->addWidget(create);
    layout->addLayout(footer);
    // Focus given to the screen as a whole goes to the tabs.
    setFocusProxy(_tabs);

    connect(create, &QPushButton::clicked, this, &UserManagementScreen::createUser);
    // The navigator is looked up at the click, when the screen has its place in the window;
    // without one the click does nothing. Each click asks the factory for a page again.
    connect(_teamActivityButton, &QPushButton::clicked, this, [this] {
        if (RootNavigator* navigator = RootNavigator::of(this); navigator && _teamActivity)
            navigator->push(_teamActivity());
    });
    // The role of the signed-in user decides which tiles are locked and whether the team activity
    // button shows, so the tabs are redrawn even though the rows are the same.
    connect(&services.currentUser(), &CurrentUserState::changed, this, &UserManagementScreen::rebuildLists);
    // The query captures nothing from the screen; its rows and errors come back through the two
    // handlers below. An error replaces the tabs with its message until the next rows arrive.
    services.db().watch<std::vector<User>>(
        UserRepository::watchedTables(), this, [](Repositories& repositories) { return repositories.users().all(); },
        [this](const std::vector<User>& users) { showUsers(users); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
    // Runs with no users yet: it places the account card, which gives it a parent, and sets the
    // button's visibility for the current role.
    rebuildLists();
}

// The rows are copied because clicks and role changes need them long after this call. Showing the
// content also clears away an earlier error message.
void UserManagementScreen::showUsers(const std::vector<User>& users)
{
    _users = users;
    rebuildLists();
    _view->showContent();
}

// Refills both tabs each time, since one change can move a user from one to the other, as
// archiving does. It works from _users alone and reads nothing from the database.
void UserManagementScreen::rebuildLists()
{
    _teamActivityButton->setVisible(_teamActivity && _services.currentUser().currentUserRole() == u"owner");
    // Keep the keyboard where it was: a rebuilt tile takes the focus back by its user.
    QWidget* focused = focusWidget();
    const QString focusedUser
        = qobject_cast<UserTile*>(focused) ? static_cast<UserTile*>(focused)->userId() : QString();
    fillList(_activeLayout, true);
    fillList(_archivedLayout, false);
    if (!focusedUser.isEmpty()) {
        if (auto* tile = findChild<UserTile*>(QStringLiteral("userTile_") + focusedUser))
            tile->setFocus();
    }
}

// Empties the layout and fills it again with the users whose active flag equals the argument. Two
// active users give: account card, 12 pixels of space, tile, divider, tile, stretch. The archived
// tab has no card, so with no users it shows a message instead.
void UserManagementScreen::fillList(QVBoxLayout* layout, bool active)
{
    // Taking an item out of a layout hands over the item but not its widget, so both are freed
    // here; spacers have no widget. The account card is kept, as the same object is added again on
    // every rebuild. Widgets are deleted later because one of them may still be handling the event
    // that led here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget != _accountCard)
            widget->deleteLater();
        delete item;
    }
    bool any = false;
    if (active)
        layout->addWidget(_accountCard);
    for (const User& user : _users) {
        if (user.active != active)
            continue;
        // The divider goes before every tile but the first, so none is left hanging after the
        // last.
        if (any)
            layout->addWidget(divider());
        else if (active)
            layout->addSpacing(12);
        addTile(layout, user);
        any = true;
    }
    if (!active && !any) {
        auto* empty = new QLabel(QStringLiteral("No hay usuarios en esta lista."));
        empty->setObjectName(QStringLiteral("emptyListLabel"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setProperty("role", QStringLiteral("muted"));
        // The stretch factor lets the label fill the page and centre its text, which is why the
        // closing stretch is skipped.
        layout->addWidget(empty, 1);
        return;
    }
    // Takes up the spare height, so that a short list stays at the top.
    layout->addStretch();
}

// An owner's tile is locked for anybody who is not an owner; openUser() applies the same test
// again. The click handler keeps a copy of the id, since the reference points into _users, which
// the next rows replace.
UserTile* UserManagementScreen::addTile(QVBoxLayout* layout, const User& user)
{
    const bool locked = user.role == u"owner" && _services.currentUser().currentUserRole() != u"owner";
    auto* tile = new UserTile(user, locked);
    const QString id = user.id;
    connect(tile, &QPushButton::clicked, this, [this, id] { openUser(id); });
    layout->addWidget(tile);
    return tile;
}

// Tells openUser() whether the owner role must stay reserved. An archived or deleted owner does
// not count.
bool UserManagementScreen::activeOwnerExists() const
{
    return std::any_of(_users.begin(), _users.end(),
                       [](const User& user) { return user.role == u"owner" && user.active && !user.deleted; });
}

// The pointer leads into _users and is valid only until showUsers() runs again; callers that wait
// for a dialog must copy the user.
const User* UserManagementScreen::findUser(const QString& userId) const
{
    const auto found = std::find_if(_users.begin(), _users.end(), [&](const User& user) { return user.id == userId; });
    return found == _users.end() ? nullptr : &*found;
}

void UserManagementScreen::openUser(const QString& userId)
{
    const User* found = findUser(userId);
    const QString actorRole = _services.currentUser().currentUserRole();
    if (!found || (found->role == u"owner" && actorRole != u"owner"))
        return;
    // Copied because the dialog stays open while new rows may replace _users.
    const User user = *found;
    const bool other = user.id != _services.currentUser().currentUserId();
    UserActionsDialog::Rights rights;
    // An owner may hand out the owner role. So may another actor while there is no active owner:
    // with the sole owner archived, an administrator is offered it. The other two rights exclude
    // the actor's own account, so nobody is offered to archive or delete themselves here.
    rights.mayManageOwners = actorRole == u"owner" || !activeOwnerExists();
    rights.mayManageUser = other && Permissions::isAdminRole(actorRole);
    rights.mayDeleteUser = other && actorRole == u"owner";
    auto* dialog = new UserActionsDialog(user, rights, this);
    // finished() also fires on cancelling, hence the test. The dialog is deleted later, so its
    // role and permissions can still be read.
    connect(dialog, &QDialog::finished, this, [this, dialog, user] {
        if (dialog->choice() != Choice::Cancel)
            runAction(user, static_cast<int>(dialog->choice()), dialog->selectedRole(), dialog->permissions());
    });
    dialog->open();
}

// The role and permissions matter for Save alone; the other actions drop whatever was edited in
// the dialog. The choice travels as an int because this class's header does not include the dialog
// that defines the enum. Follow-up prompts get the screen as parent, since the actions dialog is
// about to delete itself.
void UserManagementScreen::runAction(const User& user, int choice, const QString& role,
                                     const QSet<QString>& permissions)
{
    const QString id = user.id;
    switch (static_cast<Choice>(choice)) {
    case Choice::Save:
        // One call: a refused role stops before the permissions are touched.
        applyChange(
            [id, role, permissions](Repositories& repositories) {
                repositories.users().setRole(id, role);
                repositories.users().setPermissions(id, permissions);
            },
            {});
        return;
    case Choice::ChangePin:
        promptNewPin(user);
        return;
    case Choice::Rename:
        promptRename(user);
        return;
    case Choice::Archive:
    case Choice::Reactivate:
    case Choice::Delete:
        promptConfirm(user, choice);
        return;
    case Choice::Cancel:
        return;
    }
}

// Does not use applyChange(): the PIN is written through UserSecretWrites, on behalf of the party
// acting at the moment of confirming.
void UserManagementScreen::promptNewPin(const User& user)
{
    QLineEdit* pin = createPinField(QStringLiteral("newPinLineEdit"));
    // The check trims the text just as the handler below does, so the value tested is the value
    // stored. An invalid PIN keeps the dialog open.
    QDialog* dialog = promptDialog(this, QStringLiteral("newPinDialog"), QStringLiteral("Nuevo PIN para ") + user.name,
                                   fieldBox(QStringLiteral("PIN (4 a 12 dígitos)"), pin), QStringLiteral("Guardar"), {},
                                   [pin] { return PinHash::isValidPin(pin->text().trimmed()); });
    const QString id = user.id;
    connect(dialog, &QDialog::accepted, this, [this, pin, id] {
        const QString typed = pin->text().trimmed();
        deliver(
            UserSecretWrites::setPin(_services.db(), _services.db().currentActing(), id, typed), this,
            [this] { SnackBar::show(this, QStringLiteral("PIN actualizado")); },
            [this](const KorvelError& error) {
                // A StateError or ArgumentError carries a message that can stand alone. Other
                // errors get a prefix saying which operation failed.
                const bool refused
                    = dynamic_cast<const StateError*>(&error) || dynamic_cast<const ArgumentError*>(&error);
                SnackBar::showError(
                    this, refused ? error.message() : QStringLiteral("Error al actualizar PIN: ") + error.message());
            });
    });
    dialog->open();
    pin->setFocus();
}

void UserManagementScreen::promptRename(const User& user)
{
    auto* name = new QLineEdit(user.name);
    name->setObjectName(QStringLiteral("nameLineEdit"));
    QDialog* dialog = promptDialog(this, QStringLiteral("renameUserDialog"), QStringLiteral("Renombrar usuario"),
                                   fieldBox(QStringLiteral("Nuevo nombre"), name), QStringLiteral("Guardar"));
    const QString id = user.id;
    const QString current = user.name;
    connect(dialog, &QDialog::accepted, this, [this, name, id, current] {
        const QString typed = name->text().trimmed();
        // The dialog has already closed; an empty or unchanged name simply writes nothing. With
        // "Ana" stored, typing "Ana " counts as unchanged.
        if (typed.isEmpty() || typed == current)
            return;
        applyChange([id, typed](Repositories& repositories) { repositories.users().renameUser(id, typed); },
                    QStringLiteral("Nombre actualizado"));
    });
    dialog->open();
    // With the old name selected, typing replaces it.
    name->selectAll();
    name->setFocus();
}

// Each case prepares the question and the change to run; the change is executed only once the
// dialog is accepted. It captures the id by value, because it runs after this method has returned.
void UserManagementScreen::promptConfirm(const User& user, int choice)
{
    const QString id = user.id;
    QDialog* dialog = nullptr;
    std::function<void(Repositories&)> change;
    // Stays empty for archiving and reactivating, which then succeed without a message.
    QString success;
    switch (static_cast<Choice>(choice)) {
    case Choice::Archive:
        dialog = promptDialog(this, QStringLiteral("archiveUserDialog"), QStringLiteral("Archivar usuario"),
                              wrapped(QStringLiteral("¿Deseas archivar a ") + user.name
                                      + QStringLiteral("? Ya no podrá usar el sistema.")),
                              QStringLiteral("Archivar"), QStringLiteral("#FF8A00"));
        change = [id](Repositories& repositories) { repositories.users().setActive(id, false); };
        break;
    case Choice::Reactivate:
        dialog = promptDialog(this, QStringLiteral("reactivateUserDialog"), QStringLiteral("Reactivar usuario"),
                              wrapped(QStringLiteral("¿Deseas reactivar a ") + user.name
                                      + QStringLiteral("? Podrá usar el sistema nuevamente.")),
                              QStringLiteral("Reactivar"), QStringLiteral("#39E75F"));
        change = [id](Repositories& repositories) { repositories.users().setActive(id, true); };
        break;
    // Stands for Delete: runAction() passes no other value than the three confirmed here.
    default:
        dialog = promptDialog(
            this, QStringLiteral("deleteUserDialog"), QStringLiteral("Eliminar usuario permanentemente"),
            wrapped(QStringLiteral("¿Estás seguro de que deseas eliminar a ") + user.name
                    + QStringLiteral(" de forma permanente? Su nombre desaparecerá de esta lista, pero se conservará "
                                     "en los registros históricos de ventas pasadas.")),
            QStringLiteral("Eliminar"), QStringLiteral("#FF3D8B"));
        change = [id](Repositories& repositories) { repositories.users().setDeleted(id); };
        success = QStringLiteral("Usuario eliminado");
        break;
    }
    connect(dialog, &QDialog::accepted, this, [this, change, success] { applyChange(change, success); });
    dialog->open();
}

// Whatever the change throws as a KorvelError ends in the snack bar. Success shows a message only
// when the text is not empty; saving passes an empty one.
void UserManagementScreen::applyChange(std::function<void(Repositories&)> change, const QString& success)
{
    deliver(
        _services.db().run([change](Repositories& repositories) { change(repositories); }), this,
        [this, success] {
            if (!success.isEmpty())
                SnackBar::show(this, success);
        },
        [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

// The callback is empty because the new user reaches the lists through the watch. The role list is
// offered, and with no acting user given the signed-in one creates the account.
void UserManagementScreen::createUser()
{
    promptCreateCashier(this, _services, true, [](const std::optional<User>&) {});
}

} // namespace korvel
