/*
 * Assembles the devices page from parts that follow live services. The constructor lays out the
 * fixed headings and two empty sections, then fills each changing part once by hand and connects
 * the same method to the matching signal. Sections are refilled by clearing their own layout, so
 * the headings around them stay put. The Holvane section depends on the business profile; the host
 * line and the sessions depend on the LAN service.
 */
#include "modules/devices/presentation/devices_screen.h"

#include "core/constants/app_modules.h"
#include "lan/inventory_lan_service.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "modules/devices/presentation/device_list_card.h"
#include "modules/devices/presentation/pending_holvano_batches.h"
#include "modules/devices/presentation/trusted_inventory_devices.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

// QColor reads such an integer as 0xRRGGBB and ignores the top byte, so these are opaque without
// an alpha value.
const QColor sessionColour(0x1565C0);
const QColor warningColour(0xE65100);
const QColor disabledColour(0x9E9E9E);

QVBoxLayout* section(QVBoxLayout* page)
{
    // The separate holder gives the section a layout of its own, so clearList() can empty it
    // without removing the rest of the page.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    page->addWidget(holder);
    return layout;
}

} // namespace

DevicesScreen::DevicesScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
{
    QVBoxLayout* body = setUpPage(this, QStringLiteral("devicesScreen"), QStringLiteral("Dispositivos"));
    body->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(24, 16, 24, 24);
    page->setSpacing(8);
    InventoryLanService& lan = services.inventoryLan();

    page->addWidget(DeviceListCard::heading(QStringLiteral("Equipos de confianza"), QStringLiteral("trustedHeading")));
    page->addWidget(
        DeviceListCard::mutedLine(QStringLiteral("Solo los equipos autorizados pueden ver usuarios o iniciar sesión."),
                                  QStringLiteral("trustedHint")));
    page->addWidget(new TrustedInventoryDevices(lan));
    page->addSpacing(16);
    _holvano = section(page);
    page->addSpacing(16);
    page->addWidget(
        DeviceListCard::heading(QStringLiteral("Dispositivos conectados"), QStringLiteral("connectedHeading")));
    _hostLine = DeviceListCard::mutedLine(QString(), QStringLiteral("hostStatusLabel"));
    page->addWidget(_hostLine);
    _sessions = section(page);
    page->addStretch();
    body->addWidget(scrollingPage(content), 1);

    // From here on each part is filled from the current value before its signal is connected,
    // because a signal reports later changes only. The sections and the host line must have been
    // created by now.
    showHolvanoSection();
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &DevicesScreen::showHolvanoSection);
    showHostState(lan.state());
    connect(&lan, &InventoryLanService::stateChanged, this, &DevicesScreen::showHostState);
    showSessions(lan.stockApp().connectedDevices());
    connect(&lan.stockApp(), &StockAppLanService::connectedDevicesChanged, this, &DevicesScreen::showSessions);
}

QString DevicesScreen::_ago(const QDateTime& then, const QDateTime& now)
{
    // A time ahead of now, as after a clock change, gives negative seconds and also reads "hace un
    // momento".
    const qint64 seconds = then.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("hace un momento");
    // Whole units are cut, not rounded: 119 seconds give 1 minute. 7500 seconds make 125 minutes,
    // shown as 2 h 5 min. Hours are the largest unit, so a day and an hour read 25 h 0 min.
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("hace %1 min").arg(minutes);
    return QStringLiteral("hace %1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

void DevicesScreen::showHolvanoSection()
{
    const bool active = _services.businessProfile().moduleActive(ModuleKey::holvano);
    // An empty optional equals neither true nor false, so the first call always builds the
    // section. Later profile changes that leave the module alone stop here, which keeps the batch
    // list, its open dialogs and a running integration's state from being thrown away.
    if (_holvanoShown == active)
        return;
    _holvanoShown = active;
    DeviceListCard::clearList(_holvano);
    if (active) {
        _holvano->addWidget(
            DeviceListCard::heading(QStringLiteral("Ventas pendientes de Holvane"), QStringLiteral("holvanoHeading")));
        _holvano->addWidget(DeviceListCard::mutedLine(
            QStringLiteral("Revisa y acepta cada lote antes de cerrar el turno de la caja principal."),
            QStringLiteral("holvanoHint")));
        _holvano->addWidget(new PendingHolvanoBatches(_services.inventoryLan().holvano()));
        return;
    }
    // With the module off the section is not left empty: a greyed card tells the user where to
    // switch it on.
    auto* off = new DeviceListCard(monogramTile(QStringLiteral("H"), disabledColour, 36),
                                   QStringLiteral("Módulo Korvel Holvane (Desactivado)"),
                                   QStringLiteral("Actívalo en Configuración → Datos del negocio para recibir aquí las ventas "
                                                  "de contingencia."));
    off->setObjectName(QStringLiteral("holvanoDisabledCard"));
    // The selector relies on the object name that DeviceListCard gives its title. The title's own
    // style sheet sets only the weight, so this colour still reaches it. name() yields the
    // "#9e9e9e" form.
    off->setStyleSheet(QStringLiteral("QLabel#cardTitleLabel { color: %1; }").arg(disabledColour.name()));
    _holvano->addWidget(off);
}

void DevicesScreen::showHostState(LanHostState state)
{
    // The signal carries the state but not the port, so the port is read when the state arrives.
    _hostLine->setText(lanHostStateText(state, _services.inventoryLan().boundPort()));
}

void DevicesScreen::showSessions(const QList<LanDeviceInfo>& devices)
{
    // The list is replaced as a whole on each change; no card is matched with its earlier self.
    DeviceListCard::clearList(_sessions);
    if (devices.isEmpty()) {
        QLabel* none = DeviceListCard::mutedLine(QStringLiteral("Ningún dispositivo conectado ahora mismo."),
                                                 QStringLiteral("noSessionsLabel"));
        none->setAlignment(Qt::AlignCenter);
        _sessions->addWidget(none);
    }
    for (const LanDeviceInfo& device : devices)
        _sessions->addWidget(sessionCard(device));
}

QWidget* DevicesScreen::sessionCard(const LanDeviceInfo& device)
{
    // The elapsed time is worked out as the card is built and stays as written until the next
    // change in the sessions builds it again.
    const QDateTime now = QDateTime::currentDateTime();
    auto* card = new DeviceListCard(
        monogramTile(device.deviceName, sessionColour, 36), device.deviceName + QStringLiteral(" — ") + device.userName,
        QStringLiteral("Conectado: ") + device.connectedAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))
            + QStringLiteral(" · Última actividad: ") + _ago(device.lastSeenAt, now));
    card->setObjectName(QStringLiteral("sessionCard"));
    auto* disconnect = new QPushButton(QStringLiteral("Desconectar"));
    disconnect->setObjectName(QStringLiteral("disconnectSessionButton"));
    disconnect->setProperty("flat", true);
    setButtonIcon(disconnect, style()->standardIcon(QStyle::SP_BrowserStop));
    disconnect->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(warningColour.name()));
    connect(disconnect, &QPushButton::clicked, this, [this, device] {
        // The token picks out the session, so two sessions with the same device or user name are
        // not confused.
        _services.inventoryLan().stockApp().disconnect(device.token);
        SnackBar::show(this,
                       QStringLiteral("Sesión de ") + device.userName
                           + QStringLiteral(" desconectada. Tendrá que entrar de nuevo con su PIN."));
    });
    card->actions()->addWidget(disconnect);
    return card;
}

} // namespace korvel
