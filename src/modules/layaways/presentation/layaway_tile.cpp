/*
 * Draws one layaway as a row widget with its own options menu. The entry comes from the owner,
 * through the constructor or setEntry(), while the receivable is read by the tile itself and
 * arrives later through a callback; both paths end in showBalance(), which works with whichever of
 * them is there. The menu offers what the status allows, and its actions just emit signals
 * carrying copies, so the tile changes no data itself.
 */
#include "modules/layaways/presentation/layaway_tile.h"

#include "korvel_register_shared/money.h"
#include "repositories/customer_watches.h"
#include "services/app_services.h"
#include "shared/widgets/artwork.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** The colour of a status, or an invalid colour for the muted text colour. */
QColor statusColour(const QString& status)
{
    if (status == u"open")
        return QColor(0xEF6C00);
    // QColor built from a plain RGB number ignores the alpha bits, so these colours are opaque
    // although the top byte is zero.
    if (status == u"paid")
        return QColor(0x2E7D32);
    if (status == u"delivered")
        return QColor(0x1565C0);
    return {};
}

QString subtitleOf(const Layaway& layaway)
{
    QString text = LayawayTile::statusLabel(layaway.status) + QStringLiteral(" · ") + Money::format(layaway.totalCents);
    if (layaway.dueAt)
        text += QStringLiteral(" · vence ") + layaway.dueAt->toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
    return text;
}

} // namespace

LayawayTile::LayawayTile(AppServices& services, const LayawayWithClient& entry, QWidget* parent)
    : QFrame(parent)
    , _entry(entry)
    , _icon(new QLabel)
    , _title(new QLabel)
    , _subtitle(new QLabel)
    , _balance(new QLabel)
    , _menuButton(new QPushButton(QStringLiteral("⋮")))
{
    setObjectName(QStringLiteral("layawayTile"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(14);
    layout->addWidget(_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title->setObjectName(QStringLiteral("layawayTitleLabel"));
    _title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    _subtitle->setObjectName(QStringLiteral("layawaySubtitleLabel"));
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    layout->addLayout(texts, 1);
    _balance->setObjectName(QStringLiteral("layawayBalanceLabel"));
    _balance->setStyleSheet(QStringLiteral("font-weight: 800;"));
    layout->addWidget(_balance);
    _menuButton->setObjectName(QStringLiteral("layawayMenuButton"));
    _menuButton->setProperty("flat", true);
    _menuButton->setAutoDefault(false);
    _menuButton->setStyleSheet(QStringLiteral("QPushButton { min-width: 44px; min-height: 40px; font-size: 20px; }"));
    layout->addWidget(_menuButton);
    connect(_menuButton, &QPushButton::clicked, this, &LayawayTile::openMenu);

    // The request is bound to the id of the entry given here and is not renewed by setEntry(). The
    // callback touches only the balance, since nothing else drawn on the tile depends on the
    // receivable.
    receivableBySourceProvider(services.db(), this, {.id = entry.layaway.id, .type = QStringLiteral("layaway")},
                               [this](const std::optional<Receivable>& receivable) {
                                   _receivable = receivable;
                                   showBalance();
                               });
    // Fills the labels straight away from the entry, without waiting for the receivable.
    showEntry();
}

QString LayawayTile::statusLabel(const QString& status)
{
    if (status == u"open")
        return QStringLiteral("Pendiente");
    if (status == u"paid")
        return QStringLiteral("Liquidado");
    if (status == u"delivered")
        return QStringLiteral("Entregado");
    return QStringLiteral("Cancelado");
}

// Meant for a newer state of the same layaway: the receivable held by the tile is kept, and it
// belongs to the id passed to the constructor.
void LayawayTile::setEntry(const LayawayWithClient& entry)
{
    _entry = entry;
    showEntry();
}

void LayawayTile::showEntry()
{
    const Layaway& layaway = _entry.layaway;
    const QColor colour = statusColour(layaway.status);
    // A cancelled layaway has no colour of its own, so its icon takes the palette's placeholder
    // tone, in line with the muted subtitle.
    const QColor iconColour = colour.isValid() ? colour : palette().color(QPalette::PlaceholderText);
    _icon->setPixmap(monogramTile(QStringLiteral("A"), iconColour, 36));
    _title->setText(layaway.folio + QStringLiteral(" · ") + _entry.client.name);
    _subtitle->setText(subtitleOf(layaway));
    // Without a colour of its own the line is muted.
    _subtitle->setProperty("role", colour.isValid() ? QString() : QStringLiteral("muted"));
    // An empty sheet is set on purpose in the muted case, clearing the colour left by an earlier
    // status when setEntry() moves the tile to cancelled.
    _subtitle->setStyleSheet(colour.isValid() ? QStringLiteral("color: %1;").arg(colour.name()) : QString());
    // Style rules that depend on a property such as role are matched when a widget is polished, so
    // after changing the property the label has to be unpolished and polished again to pick it up.
    _subtitle->style()->unpolish(_subtitle);
    _subtitle->style()->polish(_subtitle);
    const QString name = layaway.folio + QStringLiteral(" de ") + _entry.client.name;
    _menuButton->setToolTip(QStringLiteral("Opciones de ") + name);
    _menuButton->setAccessibleName(QStringLiteral("Opciones de ") + name);
    showBalance();
}

// Called on every entry change and whenever the receivable arrives. The text is set even while the
// label is hidden; visibility alone depends on the status. For a total of 50000 cents and a
// receivable balance of 30000, 30000 is shown.
void LayawayTile::showBalance()
{
    const bool open = _entry.layaway.status == u"open";
    _balance->setVisible(open);
    // Until the receivable is read (or when it is missing) the total stands for what is owed.
    const qint64 owed = _receivable ? _receivable->balanceCents : _entry.layaway.totalCents;
    _balance->setText(QStringLiteral("Saldo ") + Money::format(owed));
}

// Builds a fresh menu for the current state. An open layaway with a known receivable gets
// products, payment and cancel; a paid one gets products, deliver and cancel; a delivered or
// cancelled one gets products alone.
QMenu* LayawayTile::menu()
{
    // Deleted later and not at once, because the old menu may still be handling the event that led
    // here.
    if (auto* old = findChild<QMenu*>(QStringLiteral("layawayMenu")))
        old->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("layawayMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Copied so that each action reports the layaway as it was when the menu was built, even if
    // setEntry() replaces the entry while the menu is open.
    const Layaway layaway = _entry.layaway;
    const QString& status = layaway.status;
    connect(menu->addAction(QStringLiteral("Ver productos")), &QAction::triggered, this,
            [this, layaway] { Q_EMIT itemsRequested(layaway); });
    // A payment is made against the receivable, so the action is left out until that has been
    // read.
    if (status == u"open" && _receivable) {
        const Receivable receivable = *_receivable;
        connect(menu->addAction(QStringLiteral("Registrar abono")), &QAction::triggered, this,
                [this, receivable] { Q_EMIT paymentRequested(receivable); });
    }
    if (status == u"paid")
        connect(menu->addAction(QStringLiteral("Marcar entregado")), &QAction::triggered, this,
                [this, layaway] { Q_EMIT deliverRequested(layaway); });
    if (status == u"open" || status == u"paid")
        connect(menu->addAction(QStringLiteral("Cancelar apartado")), &QAction::triggered, this,
                [this, layaway] { Q_EMIT cancelRequested(layaway); });
    return menu;
}

// popup() returns at once, unlike exec(), so the first action can be highlighted afterwards for
// keyboard use. Taking front() relies on menu() adding "Ver productos" for every status.
void LayawayTile::openMenu()
{
    QMenu* shown = menu();
    shown->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height())));
    shown->setActiveAction(shown->actions().front());
}

void LayawayTile::keyPressEvent(QKeyEvent* event)
{
    // Shift has to be the sole modifier for F10, so combinations such as Ctrl+Shift+F10 are passed
    // on. Keys the focused menu button ignores travel up to the tile and are handled here too.
    const bool menuKey
        = event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!menuKey) {
        // The base class ignores keys it has no use for, which lets them go on to the parent
        // widget.
        QFrame::keyPressEvent(event);
        return;
    }
    openMenu();
    event->accept();
}

} // namespace korvel
