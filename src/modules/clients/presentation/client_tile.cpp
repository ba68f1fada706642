/*
 * Draws one client as a row and keeps its second line in step with the client's memberships.
 * setClient() stores the client and redraws; followModules() starts or deletes the membership
 * watch when the business profile changes. Both, like the two callbacks of the watch, end in
 * showMemberships(), which picks the text from shared state: the watch pointer, the last result
 * and the failure flag. Menu choices leave the tile as signals and change nothing here.
 */
#include "modules/clients/presentation/client_tile.h"

#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "modules/clients/application/membership_discount.h"
#include "repositories/client_repository.h"
#include "repositories/customer_watches.h"
#include "shared/widgets/artwork.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QString activeColour = QStringLiteral("#2E7D32");
const QString expiredColour = QStringLiteral("#C62828");

// Converts before cutting to the day, so the date is the local one: 02:00 UTC on the 10th reads as
// the 9th on a machine six hours behind UTC.
QString dayText(const QDateTime& instant)
{
    return instant.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

ClientTile::ClientTile(AppServices& services, const Client& client, QWidget* parent)
    : QFrame(parent)
    , _services(services)
    , _client(client)
    , _name(new QLabel)
    , _subtitle(new QLabel)
    , _discount(new QLabel)
    , _menuButton(new QPushButton(QStringLiteral("⋮")))
{
    setObjectName(QStringLiteral("clientTile"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(14);
    auto* icon = new QLabel;
    icon->setPixmap(monogramTile(client.name, palette().color(QPalette::Highlight), 36));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name->setObjectName(QStringLiteral("clientNameLabel"));
    _name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    _subtitle->setObjectName(QStringLiteral("clientSubtitleLabel"));
    texts->addWidget(_name);
    texts->addWidget(_subtitle);
    layout->addLayout(texts, 1);
    _discount->setObjectName(QStringLiteral("clientDiscountLabel"));
    _discount->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(activeColour));
    layout->addWidget(_discount);
    _menuButton->setObjectName(QStringLiteral("clientMenuButton"));
    _menuButton->setProperty("flat", true);
    _menuButton->setToolTip(QStringLiteral("Opciones de ") + client.name);
    _menuButton->setAccessibleName(QStringLiteral("Opciones de ") + client.name);
    _menuButton->setAutoDefault(false);
    _menuButton->setStyleSheet(QStringLiteral("QPushButton { min-width: 44px; min-height: 40px; font-size: 20px; }"));
    layout->addWidget(_menuButton);
    connect(_menuButton, &QPushButton::clicked, this, [this] {
        QMenu* shown = menu();
        shown->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height())));
        // The keyboard lands on the first entry, so arrows and Enter work at once.
        if (!shown->actions().isEmpty())
            shown->setActiveAction(shown->actions().front());
    });
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &ClientTile::followModules);
    // No watch exists yet at this call, so it writes the phone or "Cliente"; followModules() then
    // replaces that with "..." if the module is on.
    setClient(client);
    followModules();
}

void ClientTile::setClient(const Client& client)
{
    // A running watch keeps the id it was started with, which is why the new client must have the
    // same one.
    _client = client;
    _name->setText(client.name);
    showDiscount();
    showMemberships();
}

QMenu* ClientTile::menu()
{
    // Clears away a menu that was built but not closed. deleteLater() leaves it alive until
    // control returns to the event loop, in case one of its actions is still being handled.
    if (auto* old = findChild<QMenu*>(QStringLiteral("clientMenu")))
        old->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("clientMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Each entry carries this copy, so a choice reports the client as it was when the menu was
    // built, even if setClient() runs while the menu is open.
    const Client client = _client;
    const auto entry = [this, menu, client](const QString& text, void (ClientTile::*signal)(const Client&)) {
        connect(menu->addAction(text), &QAction::triggered, this, [this, signal, client] { Q_EMIT(this->*signal)(client); });
    };
    if (membershipsOn())
        entry(QStringLiteral("Vender / renovar plan"), &ClientTile::sellPlanRequested);
    entry(QStringLiteral("Precios exclusivos"), &ClientTile::pricesRequested);
    entry(QStringLiteral("Editar"), &ClientTile::editRequested);
    entry(QStringLiteral("Archivar"), &ClientTile::archiveRequested);
    return menu;
}

bool ClientTile::membershipsOn() const
{
    return _services.businessProfile().moduleActive(ModuleKey::memberships);
}

void ClientTile::followModules()
{
    // A profile change that leaves the module as it was matches neither branch, so a running watch
    // and its last result survive it.
    if (membershipsOn() && !_membershipsWatch) {
        // Forgets the result of an earlier watch; otherwise switching the module off and on would
        // show old memberships instead of "...".
        _memberships.reset();
        _membershipsFailed = false;
        _membershipsWatch = clientMembershipsProvider(
            _services.db(), this, _client.id,
            [this](const std::vector<Membership>& memberships) {
                _memberships = memberships;
                _membershipsFailed = false;
                showMemberships();
            },
            [this](const KorvelError&) {
                _membershipsFailed = true;
                showMemberships();
            });
    } else if (!membershipsOn() && _membershipsWatch) {
        delete _membershipsWatch;
        // showMemberships() takes a null pointer to mean that the module is off, and the next
        // start depends on it too.
        _membershipsWatch = nullptr;
    }
    showMemberships();
}

void ClientTile::showMemberships()
{
    if (!_membershipsWatch) {
        const QString phone = _client.phone.value_or(QString());
        showSubtitle(phone.isEmpty() ? QStringLiteral("Cliente") : phone, {});
        return;
    }
    // Tested before the result, because a failure leaves the earlier memberships in place and they
    // must not be shown as current. The next good result clears the flag.
    if (_membershipsFailed)
        return showSubtitle(QStringLiteral("—"), {});
    if (!_memberships)
        return showSubtitle(QStringLiteral("..."), {});
    if (_memberships->empty())
        return showSubtitle(QStringLiteral("Sin membresía"), {});
    // Only the first membership counts, so the text depends on the order the provider delivers.
    // The empty case has to be handled before front().
    const Membership& latest = _memberships->front();
    if (ClientRepository::isMembershipActive(latest))
        showSubtitle(QStringLiteral("Vigente hasta ") + dayText(latest.endDate), activeColour);
    else
        showSubtitle(QStringLiteral("Vencida el ") + dayText(latest.endDate), expiredColour);
}

void ClientTile::showSubtitle(const QString& text, const QString& colour)
{
    _subtitle->setText(text);
    // Without a colour of its own the line is muted.
    _subtitle->setProperty("role", colour.isEmpty() ? QStringLiteral("muted") : QString());
    _subtitle->setStyleSheet(colour.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(colour));
    // Qt does not reapply property selectors when a dynamic property changes; unpolishing and
    // polishing makes the new role take effect.
    _subtitle->style()->unpolish(_subtitle);
    _subtitle->style()->polish(_subtitle);
}

void ClientTile::showDiscount()
{
    // The label must already be in the tile's layout here: showing a widget without a parent would
    // open it as a window of its own.
    _discount->setVisible(_client.discountBps.has_value());
    if (_client.discountBps)
        _discount->setText(u'-' + MembershipDiscount::percentText(*_client.discountBps) + u'%');
}

} // namespace korvel
