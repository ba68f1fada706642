/*
 * Shows the paired devices as a list of cards and passes the operator's decisions on them to
 * InventoryLanService. Every list the service reports through watchTrustedDevices reaches
 * showDevices, which drops the old cards and builds new ones, so no card is ever edited in place.
 * A card's buttons lead to an approval dialog, a revocation box or a direct rejection. The futures
 * of those calls all go through reportFailure, which speaks only on an error; a success is visible
 * here only once the service reports the next list.
 */
#include "modules/devices/presentation/trusted_inventory_devices.h"

#include "korvel_core_sql/async_task.h"
#include "lan/inventory_lan_service.h"
#include "modules/devices/presentation/device_list_card.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/titled_message_box.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Written as 0xRRGGBB: this QColor constructor ignores the alpha byte, so the colours are opaque
// although that byte is zero.
const QColor approvedColour(0x2E7D32);
const QColor pendingColour(0xF9A825);
const QColor warningColour(0xE65100);

// Builds one to three lines of text. Any status other than "approved" reads as pending, the same
// split that card() makes for the buttons.
QString subtitleOf(const TrustedMobileDevice& device)
{
    QString text = TrustedInventoryDevices::applicationLabel(device.kind) + QStringLiteral(" · ")
        + (device.status == u"approved" ? QStringLiteral("Autorizado") : QStringLiteral("Pendiente de autorización"));
    if (device.fingerprint)
        text += QStringLiteral("\nCódigo de vinculación: ") + *device.fingerprint;
    // Absent until there is a data copy to report; the stored time is turned into the register's
    // own time zone for display.
    if (device.lastDataSyncAt)
        text += QStringLiteral("\nÚltima copia de datos: ")
            + device.lastDataSyncAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return text;
}

} // namespace

TrustedInventoryDevices::TrustedInventoryDevices(InventoryLanService& lan, QWidget* parent)
    : QWidget(parent)
    , _lan(lan)
    , _list(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("trustedInventoryDevices"));
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(8);
    // Puts the "no devices" line in place, so the page is not blank before the first list arrives.
    showDevices({});
    _lan.watchTrustedDevices(this, [this](const QList<TrustedMobileDevice>& devices) { showDevices(devices); });
}

// The comparison is exact and case-sensitive, and every kind that is not one of the two named ones
// falls through to "Korvel Inventario".
QString TrustedInventoryDevices::applicationLabel(const QString& kind)
{
    if (kind == u"holvano")
        return QStringLiteral("Korvel Holvane");
    if (kind == u"vantrel")
        return QStringLiteral("Korvel Vantrel");
    return QStringLiteral("Korvel Inventario");
}

void TrustedInventoryDevices::showDevices(const QList<TrustedMobileDevice>& devices)
{
    // A button that had the focus gives it to the list, so the keyboard stays on the page.
    const bool hadFocus = isAncestorOf(focusWidget());
    // The focus has to be read before this point, because the button that holds it goes away with
    // the old cards.
    DeviceListCard::clearList(_list);
    if (devices.isEmpty())
        _list->addWidget(DeviceListCard::mutedLine(
            QStringLiteral(
                "No hay tabletas o teléfonos vinculados. La primera conexión aparecerá aquí para autorización."),
            QStringLiteral("noDevicesLabel")));
    for (const TrustedMobileDevice& device : devices)
        _list->addWidget(card(device));
    if (hadFocus)
        DeviceListCard::focusFirstButton(_list);
}

// Returns a card without a parent; the list layout in showDevices adopts it. The buttons capture a
// copy of the device, so a click acts on the data this card showed, even after newer lists have
// arrived.
QWidget* TrustedInventoryDevices::card(const TrustedMobileDevice& device)
{
    const bool approved = device.status == u"approved";
    auto* row = new DeviceListCard(monogramTile(device.name, approved ? approvedColour : pendingColour, 36),
                                   device.name, subtitleOf(device));
    row->setObjectName(QStringLiteral("deviceCard"));
    row->setProperty("deviceId", device.id);
    if (approved) {
        auto* revoke = new QPushButton;
        revoke->setObjectName(QStringLiteral("revokeDeviceButton"));
        revoke->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        revoke->setToolTip(QStringLiteral("Revocar acceso"));
        // The button has only an icon, so a screen reader depends on this name.
        revoke->setAccessibleName(QStringLiteral("Revocar acceso"));
        revoke->setProperty("flat", true);
        connect(revoke, &QPushButton::clicked, this, [this, device] { _revoke(device); });
        row->actions()->addWidget(revoke);
        return row;
    }
    auto* reject = new QPushButton(QStringLiteral("Rechazar"));
    reject->setObjectName(QStringLiteral("rejectDeviceButton"));
    reject->setProperty("flat", true);
    // Written with this-> because the local button named reject hides the method.
    connect(reject, &QPushButton::clicked, this, [this, device] { this->reject(device); });
    auto* approve = new QPushButton(QStringLiteral("Autorizar"));
    approve->setObjectName(QStringLiteral("approveDeviceButton"));
    connect(approve, &QPushButton::clicked, this, [this, device] { _approve(device); });
    row->actions()->addWidget(reject);
    row->actions()->addWidget(approve);
    return row;
}

// Asks for a name and sends the approval only when the dialog is accepted. The dialog is a child
// of this widget and not of the card, so it stays open when a new list replaces the cards.
void TrustedInventoryDevices::_approve(const TrustedMobileDevice& device)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("approveDeviceDialog"));
    dialog->setWindowTitle(QStringLiteral("Autorizar dispositivo"));
    // open() returns at once, so nobody waits to delete the dialog. The deletion is left to the
    // event loop, which keeps the name field alive while the accepted handler reads it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(460);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(DeviceListCard::heading(QStringLiteral("Autorizar dispositivo"), QStringLiteral("approveTitle")));
    auto* nameLabel = new QLabel(QStringLiteral("Nombre del equipo"));
    auto* name = new QLineEdit(device.name);
    name->setObjectName(QStringLiteral("deviceNameField"));
    nameLabel->setBuddy(name);
    layout->addWidget(nameLabel);
    layout->addWidget(name);
    auto* code = new QLabel(QStringLiteral("Confirma que el equipo muestre este código: ")
                            + device.fingerprint.value_or(QStringLiteral("no disponible")));
    code->setObjectName(QStringLiteral("pairingCodeLabel"));
    code->setWordWrap(true);
    layout->addWidget(code);
    // In the dialog before its buttons, so that "Autorizar" can be the dialog's default button.
    auto* buttons = new QDialogButtonBox(dialog);
    layout->addWidget(buttons);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelApproveButton"));
    cancel->setProperty("flat", true);
    QPushButton* confirm = buttons->addButton(QStringLiteral("Autorizar"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirmApproveButton"));
    confirm->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [this, device, name] {
        // "  Caja 2 " is sent as "Caja 2"; a field with nothing but spaces falls back to the name
        // the device gave.
        const QString typed = name->text().trimmed();
        // The approval carries the code this dialog showed: a device that asked again meanwhile is refused.
        reportFailure(_lan.approveDevice(device.id, typed.isEmpty() ? device.name : typed,
                                         device.fingerprint.value_or(QString())));
    });
    dialog->open();
    // The whole name starts selected, so typing replaces it, while Enter keeps it and approves
    // through the default button.
    name->setFocus(Qt::OtherFocusReason);
    name->selectAll();
}

void TrustedInventoryDevices::_revoke(const TrustedMobileDevice& device)
{
    QMessageBox* box
        = titledMessageBox(this, QStringLiteral("revokeDeviceDialog"), QStringLiteral("Revocar dispositivo"),
                           QStringLiteral("¿Quitar el acceso de \"") + device.name
                               + QStringLiteral("\"? Tendrá que vincularse y ser autorizado otra vez."));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton* revoke = box->addButton(QStringLiteral("Revocar"), QMessageBox::AcceptRole);
    revoke->setObjectName(QStringLiteral("confirmRevokeButton"));
    revoke->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #ffffff; }").arg(warningColour.name()));
    // Enter alone never takes a device's access away.
    box->setDefaultButton(cancel);
    // buttonClicked fires for either button, so the handler compares pointers and revokes only on
    // "Revocar".
    connect(box, &QMessageBox::buttonClicked, this, [this, device, revoke](QAbstractButton* clicked) {
        if (clicked == revoke)
            reportFailure(_lan.revokeDevice(device.id));
    });
    box->open();
}

// Acts at once, without the confirmation that a revocation asks for.
void TrustedInventoryDevices::reject(const TrustedMobileDevice& device)
{
    reportFailure(_lan.rejectDevice(device.id));
}

// The watcher is a child of this widget: if the widget is destroyed first, the watcher goes with
// it and no message is attempted on a dead page.
void TrustedInventoryDevices::reportFailure(QFuture<void> future)
{
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        // Deferred, because the watcher is still emitting the signal that runs this handler.
        watcher->deleteLater();
        QFuture<void> done = watcher->future();
        takeFailure(done, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
    });
    // Set after the connection, so that a future that has already finished still has its signal
    // heard.
    watcher->setFuture(future);
}

} // namespace korvel
