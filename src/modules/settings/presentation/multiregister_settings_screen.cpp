/*
 * Builds the page for choosing between a single register and the host of several, naming this
 * register and seeing the host's state. The constructor lays out the rows and keeps pointers to
 * the labels that change; the refresh methods then fill them, at first directly and later from
 * signals of the mode controller, the LAN service and the business profile. Choosing a mode stores
 * it first and then restarts the LAN host, whose resulting state decides the message shown. The
 * register name is read from its repository each time it is displayed or edited, so no copy is
 * kept here.
 */
#include "modules/settings/presentation/multiregister_settings_screen.h"

#include "core/constants/app_modules.h"
#include "korvel_register_shared/register_name_repository.h"
#include "lan/deployment_mode_controller.h"
#include "lan/inventory_lan_service.h"
#include "modules/settings/presentation/register_name_dialog.h"
#include "modules/settings/presentation/settings_style.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/lan_host_startup.h"
#include "services/printing_services.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkInterface>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

namespace {

constexpr int IconSize = 24;
// Shown when no name is stored or the stored one can't be read. Displaying it writes nothing; it
// is stored only if the owner accepts it in the dialog.
const QString defaultName = QStringLiteral("Caja principal");

// Read from the palette at each call, but icons bake the colour into their pixmap, so one already
// built keeps its old tint until it is drawn again.
QColor accent()
{
    return QApplication::palette().color(QPalette::Highlight);
}

// Ignores the mouse so that a click on the icon reaches the button it may sit in.
QLabel* iconLabel(const QString& resource, const QColor& colour, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(tintedPixmap(resource, colour, IconSize));
    icon->setFixedSize(IconSize, IconSize);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

// Like the icons, these labels let clicks through to the row beneath. A label that needs the mouse
// itself has to switch the attribute off again, as the addresses label does.
QLabel* textLabel(const QString& text, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (bold)
        label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    else
        label->setProperty("role", QStringLiteral("muted"));
    return label;
}

} // namespace

// An empty lanHostSync is replaced by the real restart, so select() can call it without checking.
// The mode controller is created in the initializer list because buildHostEntry() already runs
// refreshHost(), which asks it for the mode.
MultiregisterSettingsScreen::MultiregisterSettingsScreen(AppServices& services, LanHostSync lanHostSync,
                                                         QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _lanHostSync(lanHostSync ? std::move(lanHostSync)
                               : LanHostSync([&services] { return syncInventoryLanHost(services); }))
    , _mode(new DeploymentModeController(DeploymentModeRepository(services.preferences()), this))
{
    setObjectName(QStringLiteral("multiregisterSettingsScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Multicaja"), content);
    title->setProperty("role", QStringLiteral("heading"));
    column->addWidget(title);

    _notice = new QLabel(
        QStringLiteral(
            "Este equipo ya quedó configurado en este modo. Para cambiarlo hay que reinstalar la aplicación."),
        content);
    _notice->setObjectName(QStringLiteral("hostNoticeLabel"));
    _notice->setWordWrap(true);
    column->addWidget(_notice);

    _standalone = entry(QStringLiteral("standaloneModeButton"), Artwork::Store, QStringLiteral("Una sola caja"),
                        QStringLiteral("Este equipo trabaja por sí solo."), nullptr, &_standaloneCheck);
    _host = entry(QStringLiteral("hostModeButton"), Artwork::Globe, QStringLiteral("Cerebro multicaja"),
                  QStringLiteral("Este equipo conserva y procesa todos los datos."), nullptr, &_hostCheck);
    QPushButton* name = entry(QStringLiteral("registerNameButton"), Artwork::Bolt,
                              QStringLiteral("Nombre de esta caja"), QString(), &_nameSubtitle, &_nameEdit);
    // The buttons are created without a parent; adding them to the column hands them to the
    // content widget, which then owns them.
    for (QPushButton* button : {_standalone, _host, name})
        column->addWidget(button);

    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addWidget(buildHostEntry());

    auto* help = new QLabel(
        QStringLiteral("El descubrimiento automático funciona en la misma red o con módem secundario en modo puente. "
                       "Si hay subredes aisladas, escribe una de estas IP en la caja cliente y permite el puerto TCP "
                       "8093."),
        content);
    help->setObjectName(QStringLiteral("multiregisterHelpLabel"));
    help->setWordWrap(true);
    help->setProperty("role", QStringLiteral("muted"));
    column->addWidget(help);
    column->addStretch();

    QScrollArea* scroll = scrollingPage(content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // "Cerebro multicaja" is enabled in every mode, so the keyboard always lands on a live entry.
    setFocusProxy(_host);

    connect(_standalone, &QPushButton::clicked, this, [this] { select(PosDeploymentMode::standalone); });
    connect(_host, &QPushButton::clicked, this, [this] { select(PosDeploymentMode::host); });
    connect(name, &QPushButton::clicked, this, &MultiregisterSettingsScreen::editName);
    connect(_mode, &DeploymentModeController::changed, this, &MultiregisterSettingsScreen::refreshMode);
    // The signals report only later changes, so the first state has to be pulled in by hand. This
    // also runs refreshHost() a second time, which is harmless because it just sets the labels
    // anew.
    refreshMode();
    refreshName();
}

// The row is a button without text of its own, with a layout of labels placed inside it. The
// subtitle and trailing pointers are optional outputs: a null one means the caller won't update
// that label, though the label is still created. The button comes back without a parent, so the
// caller must add it to a layout.
QPushButton* MultiregisterSettingsScreen::entry(const QString& objectName, const QString& iconResource,
                                                const QString& title, const QString& subtitleText, QLabel** subtitle,
                                                QLabel** trailing)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    button->setMinimumHeight(64);
    button->setStyleSheet(SettingsStyle::entry());
    button->setToolTip(title);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(iconResource, accent(), button));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, true, button));
    QLabel* second = textLabel(subtitleText, false, button);
    second->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(second);
    layout->addLayout(texts, 1);
    QLabel* end = textLabel(QString(), true, button);
    end->setObjectName(QStringLiteral("trailing"));
    layout->addWidget(end);
    if (subtitle != nullptr)
        *subtitle = second;
    if (trailing != nullptr)
        *trailing = end;
    return button;
}

// Stacks three lines: host state, connected registers and local addresses. Each live label gets
// its current value here and is then tied to the signal that changes it, except the addresses,
// which are looked up once.
QWidget* MultiregisterSettingsScreen::buildHostEntry()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // A null subtitle leaves the title alone on its line, as with the connected count.
    const auto row = [column](QWidget* icon, QLabel* title, QLabel* subtitle) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(title);
        if (subtitle != nullptr)
            texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        column->addLayout(line);
    };

    _hostIcon = iconLabel(Artwork::Globe, accent(), box);
    _hostTitle = textLabel(QString(), true, box);
    _hostTitle->setObjectName(QStringLiteral("hostStateLabel"));
    _hostCause = textLabel(QString(), false, box);
    row(_hostIcon, _hostTitle, _hostCause);
    // Needs the icon, title and cause labels created just above, since it writes to all three.
    refreshHost();
    connect(&_services.inventoryLan(), &InventoryLanService::stateChanged, this,
            &MultiregisterSettingsScreen::refreshHost);
    // The profile matters too: switching the multi-register module on or off changes the cause
    // shown even if the host's state stays the same.
    connect(&_services.businessProfile(), &BusinessProfileState::changed, this,
            &MultiregisterSettingsScreen::refreshHost);

    RegisterLanService& registers = _services.inventoryLan().registers();
    _connected = textLabel(QString(), true, box);
    _connected->setObjectName(QStringLiteral("connectedRegistersLabel"));
    row(iconLabel(Artwork::Store, accent(), box), _connected, nullptr);
    refreshConnected(registers.connectedCount());
    connect(&registers, &RegisterLanService::connectedCountChanged, this,
            &MultiregisterSettingsScreen::refreshConnected);

    _addresses = textLabel(QStringLiteral("Buscando direcciones locales..."), false, box);
    _addresses->setObjectName(QStringLiteral("addressesLabel"));
    _addresses->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // textLabel() made the label ignore the mouse, which would prevent selecting an address to
    // copy it.
    _addresses->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    row(iconLabel(Artwork::Check, accent(), box), textLabel(QStringLiteral("Direcciones del cerebro"), true, box),
        _addresses);
    // Deferred to the next turn of the event loop, so listing the interfaces doesn't hold up
    // building the page; the placeholder text stands until then. With this as context, the call is
    // dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { _addresses->setText(localAddresses().join(QStringLiteral(", "))); });
    return box;
}

// IPv4 and IPv6 addresses are both kept, and an interface with several contributes each of them.
// The list is empty when only loopback or link-local addresses exist.
QStringList MultiregisterSettingsScreen::localAddresses()
{
    QStringList addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.isLoopback() || address.isLinkLocal())
                continue;
            addresses.append(address.toString());
        }
    }
    return addresses;
}

// Title and icon depend only on whether the host runs; the cause is chosen separately, and the
// first matching case wins. With the module off, its hint shows whatever the host or mode says.
// With the module on, the host stopped without a failure and the mode standalone, the owner is
// told to pick the host mode. A running host with no failure and the module on matches nothing, so
// the cause line is hidden.
void MultiregisterSettingsScreen::refreshHost()
{
    const InventoryLanService& lan = _services.inventoryLan();
    const bool running = lan.isRunning();
    _hostTitle->setText(running ? QStringLiteral("Host encendido") : QStringLiteral("Host apagado"));
    _hostIcon->setPixmap(tintedPixmap(
        Artwork::Globe, running ? accent() : QApplication::palette().color(QPalette::PlaceholderText), IconSize));
    // "Apagado" alone leaves the owner guessing: the line under it says why.
    QString cause;
    QString name;
    if (!_services.businessProfile().moduleActive(ModuleKey::multiRegister)) {
        cause = QStringLiteral("Activa el módulo Modo multicaja en Datos del negocio.");
        // Tested before the mode, so a failed start shows its own reason instead of the advice to
        // choose a mode.
        name = QStringLiteral("hostModuleHintLabel");
    } else if (lanHostFailed(lan.state())) {
        // The same words as "Dispositivos".
        cause = lanHostStateText(lan.state(), lan.boundPort());
        name = QStringLiteral("hostCauseLabel");
    } else if (!running && _mode->mode() != PosDeploymentMode::host) {
        cause = QStringLiteral("Elige «Cerebro multicaja» para que las demás cajas se conecten a este equipo.");
        name = QStringLiteral("hostCauseLabel");
    } else if (!running) {
        cause = lanHostStateText(lan.state(), lan.boundPort());
        name = QStringLiteral("hostCauseLabel");
    }
    // The object name follows the case shown, so a lookup by name finds the label only while that
    // kind of cause applies; it is empty when there is none.
    _hostCause->setObjectName(name);
    _hostCause->setText(cause);
    _hostCause->setVisible(!cause.isEmpty());
}

// Until the controller's status is Data the mode counts as unknown: an empty optional equals
// neither mode, so no check mark appears and the notice stays hidden.
void MultiregisterSettingsScreen::refreshMode()
{
    const bool known = _mode->status() == DeploymentModeController::Status::Data;
    const std::optional<PosDeploymentMode> mode = known ? _mode->mode() : std::nullopt;
    const bool host = mode == PosDeploymentMode::host;
    _notice->setVisible(host);
    // The way back from "host" is not offered here: remote registers' data lives on this computer.
    _standalone->setEnabled(!host);
    _standaloneCheck->setText(mode == PosDeploymentMode::standalone ? QStringLiteral("✓") : QString());
    _hostCheck->setText(host ? QStringLiteral("✓") : QString());
    // The cause under the host title depends on the mode as well, so it has to be worked out
    // again.
    refreshHost();
}

// A failed load falls back to the default name and removes the pencil mark; the row itself can
// still be clicked.
void MultiregisterSettingsScreen::refreshName()
{
    try {
        const std::optional<QString> stored = _services.printing().registerName().load();
        _nameSubtitle->setText(stored.value_or(defaultName));
        _nameEdit->setText(QStringLiteral("✎"));
    } catch (const std::exception&) {
        _nameSubtitle->setText(defaultName);
        _nameEdit->clear();
    }
}

void MultiregisterSettingsScreen::refreshConnected(int count)
{
    _connected->setText(QStringLiteral("Cajas conectadas: %1").arg(count));
}

// Storing comes before the sync because the host restarts with the stored mode. If storing throws,
// the host is left alone and only the error shows. If the restart fails, the stored mode is not
// rolled back: the message reports the host's failure, not the choice.
void MultiregisterSettingsScreen::select(PosDeploymentMode mode)
{
    try {
        _mode->select(mode);
    } catch (const std::exception& error) {
        SnackBar::showError(this, QString::fromUtf8(error.what()));
        return;
    }
    const LanHostState state = _lanHostSync();
    if (lanHostFailed(state))
        SnackBar::showError(this,
                            QStringLiteral("No se pudo iniciar el host: ")
                                + lanHostFailureCause(state, _services.inventoryLan().boundPort())
                                + QStringLiteral("."));
    else
        SnackBar::show(this, QStringLiteral("Modo actualizado."));
}

// Loads the name afresh instead of taking it from the label. The dialog opens without blocking, so
// saving happens in the accepted handler, after this method has returned.
void MultiregisterSettingsScreen::editName()
{
    QString current = defaultName;
    try {
        current = _services.printing().registerName().load().value_or(defaultName);
    } catch (const std::exception&) {
        // Unreadable: the dialog starts from the default name and a save writes a good one.
    }
    auto* dialog = new RegisterNameDialog(current, this);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // Trimmed before the check, so a name of only spaces counts as empty and the stored one is
        // kept.
        const QString name = dialog->name().trimmed();
        if (name.isEmpty())
            return;
        try {
            _services.printing().registerName().save(name);
        } catch (const std::exception& error) {
            SnackBar::showError(this, QString::fromUtf8(error.what()));
        }
        // Runs after a failed save too, so the row shows what the repository holds and not what
        // was typed.
        refreshName();
    });
    dialog->open();
}

} // namespace korvel
