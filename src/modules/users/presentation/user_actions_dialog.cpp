/*
 * Lets the acting user edit one user's role and permission keys, and records which button ended
 * the dialog. The constructor decodes the stored permissions into a working set, then stacks the
 * role list, the permission boxes and the buttons. Ticking a box writes to that set at once, while
 * applying the recommended keys replaces the set and redraws the boxes from it. Changing the role
 * switches between the boxes and a line saying access is complete. The bottom buttons store their
 * choice before closing, so a handler of finished() can read the choice, role and keys.
 */
#include "modules/users/presentation/user_actions_dialog.h"

#include "core/access/permissions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** The roles in the order the drop-down lists them. */
const QStringList roleOrder = {QStringLiteral("owner"), QStringLiteral("manager"), QStringLiteral("administrator"),
                               QStringLiteral("inventory"), QStringLiteral("cashier")};

} // namespace

// The list is built on the first call and shared by later ones, so the returned reference stays
// valid. Each key must appear once: a repeated key would get two boxes, but _boxes would keep just
// the last, and applyRecommended() would leave the other out of date.
const QList<UserActionsDialog::PermissionGroup>& UserActionsDialog::permissionGroups()
{
    static const QList<PermissionGroup> groups = {
        {QStringLiteral("Cajero recomendado"),
         QStringLiteral("Operación diaria con cambios registrados en Movimientos."),
         {QStringLiteral("create_products"), QStringLiteral("change_prices"), QStringLiteral("receive_inventory")}},
        {QStringLiteral("Operación avanzada"),
         QStringLiteral("Acciones que modifican datos o existencias existentes."),
         {QStringLiteral("clients"), QStringLiteral("edit_products"), QStringLiteral("manage_families"),
          QStringLiteral("inventory_adjustments"), QStringLiteral("set_exact_inventory")}},
        {QStringLiteral("Supervisión"),
         QStringLiteral("Consulta de actividad, trazabilidad y dispositivos."),
         {QStringLiteral("reports"), QStringLiteral("kardex"), QStringLiteral("movements"), QStringLiteral("devices")}},
        {QStringLiteral("Korvel Inventory móvil"),
         QStringLiteral("Recibir y contar es operativo; la auditoría completa es más sensible."),
         {QStringLiteral("inventory_app_receive"), QStringLiteral("inventory_app_watched_counts"),
          QStringLiteral("inventory_app"), QStringLiteral("inventory_app_warehouse_offline"),
          QStringLiteral("inventory_app_daily_sales")}},
        {QStringLiteral("Administración sensible"),
         QStringLiteral("Permisos reservados para personal de máxima confianza."),
         {QStringLiteral("settings"), QStringLiteral("delete_products"), QStringLiteral("catalog"),
          QStringLiteral("special_rules")}},
    };
    return groups;
}

UserActionsDialog::UserActionsDialog(const User& user, Rights rights, QWidget* parent)
    : QDialog(parent)
    , _permissions(Permissions::decode(user.permissionsJson))
{
    setObjectName(QStringLiteral("userActionsDialog"));
    setWindowTitle(user.name);
    // Deletion on close is deferred to the event loop, so handlers of finished() can still read
    // the dialog; a pointer kept longer than that dangles.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(user.name);
    title->setProperty("role", QStringLiteral("heading"));
    outer->addWidget(title);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setFixedWidth(520);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildRoleSection(user, rights.mayManageOwners));
    // Takes the place of the permission boxes for administrative roles; showRole() shows one or
    // the other.
    _adminLine = new QLabel(QStringLiteral("Acceso administrativo completo"));
    _adminLine->setObjectName(QStringLiteral("adminAccessLabel"));
    layout->addWidget(_adminLine);
    layout->addWidget(buildPermissionSection());
    layout->addStretch();
    scroll->setWidget(content);
    // 20 pixels wider than the 520 of the content, which leaves room for a vertical scroll bar
    // without a horizontal one.
    scroll->setMinimumWidth(540);
    scroll->setMinimumHeight(420);
    outer->addWidget(scroll);
    outer->addWidget(buildButtons(user, rights));
    findChild<QPushButton*>(QStringLiteral("saveButton"))->setDefault(true); // now that it is in the dialog
    // The role was selected before its signal was connected, so the first state has to be set by
    // hand, once both sections exist.
    showRole();
    _role->setFocus();
}

// Each entry shows the role's label and carries its key as data, which is what selectedRole()
// returns. Without the right to manage owners a cashier is offered four roles, manager to cashier;
// with it, all five.
QWidget* UserActionsDialog::buildRoleSection(const User& user, bool mayManageOwners)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("Rol"));
    _role = new QComboBox;
    _role->setObjectName(QStringLiteral("roleComboBox"));
    caption->setBuddy(_role);
    for (const QString& role : roleOrder) {
        if (role == u"owner" && !mayManageOwners)
            continue;
        _role->addItem(Permissions::roleLabel(role), role);
    }
    // A stored role that is not offered (an owner seen by whoever may not make owners) stays selected.
    if (_role->findData(user.role) < 0)
        _role->insertItem(0, Permissions::roleLabel(user.role), user.role);
    _role->setCurrentIndex(_role->findData(user.role));
    // Connected after the index is set: showRole() uses _permissionSection and _recommendedButton,
    // which are still null at this point.
    connect(_role, &QComboBox::currentIndexChanged, this, &UserActionsDialog::showRole);
    layout->addWidget(caption);
    layout->addWidget(_role);
    return box;
}

// Makes one box per key and registers it in _boxes for applyRecommended(). A stored key that has
// no box stays in _permissions untouched, unless the recommended set replaces it.
QWidget* UserActionsDialog::buildPermissionSection()
{
    _permissionSection = new QWidget;
    auto* layout = new QVBoxLayout(_permissionSection);
    layout->setContentsMargins(0, 8, 0, 0);
    _recommendedButton = new QPushButton;
    _recommendedButton->setObjectName(QStringLiteral("applyRecommendedButton"));
    // Otherwise this button would take over Enter from "Guardar" whenever it has the focus.
    _recommendedButton->setAutoDefault(false);
    connect(_recommendedButton, &QPushButton::clicked, this, &UserActionsDialog::applyRecommended);
    layout->addWidget(_recommendedButton, 0, Qt::AlignLeft);
    for (const PermissionGroup& group : permissionGroups()) {
        auto* title = new QLabel(group.title);
        title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 800;"));
        auto* description = new QLabel(group.description);
        description->setProperty("role", QStringLiteral("muted"));
        description->setStyleSheet(QStringLiteral("font-size: 12px;"));
        description->setWordWrap(true);
        layout->addSpacing(8);
        layout->addWidget(title);
        layout->addWidget(description);
        for (const QString& key : group.keys) {
            auto* box = new QCheckBox(Permissions::label(key));
            box->setObjectName(key + QStringLiteral("CheckBox"));
            // Set before the connection below, so showing the stored state does not write back to
            // the set.
            box->setChecked(_permissions.contains(key));
            connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
                if (on)
                    _permissions.insert(key);
                else
                    _permissions.remove(key);
            });
            _boxes.insert(key, box);
            layout->addWidget(box);
        }
    }
    return _permissionSection;
}

void UserActionsDialog::addButton(QLayout* layout, const QString& objectName, const QString& text, Choice choice,
                                  const QString& colour)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    if (!colour.isEmpty())
        button->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(colour));
    connect(button, &QPushButton::clicked, this, [this, choice] { finishWith(choice); });
    layout->addWidget(button);
}

// The actions depend on the user's state: an active user can be archived, an archived one
// reactivated or deleted, each only with the matching right. Changing the PIN and renaming are
// offered regardless of the rights.
QWidget* UserActionsDialog::buildButtons(const User& user, Rights rights)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 0);
    addButton(layout, QStringLiteral("changePinButton"), QStringLiteral("Cambiar PIN"), Choice::ChangePin);
    addButton(layout, QStringLiteral("renameButton"), QStringLiteral("Renombrar"), Choice::Rename);
    if (user.active && rights.mayManageUser)
        addButton(layout, QStringLiteral("archiveButton"), QStringLiteral("Archivar"), Choice::Archive,
                  QStringLiteral("#FF8A00"));
    if (!user.active && rights.mayManageUser)
        addButton(layout, QStringLiteral("reactivateButton"), QStringLiteral("Reactivar"), Choice::Reactivate,
                  QStringLiteral("#39E75F"));
    if (!user.active && rights.mayDeleteUser)
        addButton(layout, QStringLiteral("deleteButton"), QStringLiteral("Eliminar permanentemente"), Choice::Delete,
                  QStringLiteral("#FF3D8B"));
    layout->addStretch();
    addButton(layout, QStringLiteral("cancelButton"), QStringLiteral("Cancelar"), Choice::Cancel);
    addButton(layout, QStringLiteral("saveButton"), QStringLiteral("Guardar"), Choice::Save);
    return row;
}

QString UserActionsDialog::selectedRole() const
{
    return _role->currentData().toString();
}

// The set is final before the boxes change, so their signals are blocked and they merely display
// it. Nothing is stored until the caller acts on "Guardar".
void UserActionsDialog::applyRecommended()
{
    _permissions = Permissions::recommendedForRole(selectedRole());
    for (auto it = _boxes.cbegin(); it != _boxes.cend(); ++it) {
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(_permissions.contains(it.key()));
    }
}

// Hiding the boxes leaves _permissions alone: going from cashier to administrator and back shows
// the same ticks. A new role does not bring its recommended keys by itself; the button has to be
// pressed.
void UserActionsDialog::showRole()
{
    const QString role = selectedRole();
    const bool administrative = Permissions::isAdminRole(role);
    _adminLine->setVisible(administrative);
    _permissionSection->setVisible(!administrative);
    _recommendedButton->setText(QStringLiteral("Aplicar recomendados para ") + Permissions::roleLabel(role));
}

// The choice is stored first because accept() and reject() emit finished() before they return.
// Escape does not pass through here and leaves the initial Cancel in place.
void UserActionsDialog::finishWith(Choice choice)
{
    _choice = choice;
    if (choice == Choice::Cancel)
        reject();
    else
        accept();
}

} // namespace korvel
