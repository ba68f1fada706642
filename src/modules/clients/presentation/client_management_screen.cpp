#include "modules/clients/presentation/client_management_screen.h"

#include "services/app_services.h"
#include "korvel_register_shared/money.h"
#include "modules/clients/presentation/client_dialog.h"
#include "modules/clients/presentation/client_pricing_screen.h"
#include "modules/clients/presentation/client_tile.h"
#include "repositories/client_repository.h"
#include "repositories/customer_watches.h"
#include "repositories/membership_repository.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/floating_action_button.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace korvel {

namespace {

QString dayText(const QDateTime& instant)
{
    return instant.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

/** One plan of the plan dialog: its name on the left, its price on the right. */
QPushButton* planOption(const Product& plan)
{
    auto* option = new QPushButton;
    option->setObjectName(QStringLiteral("planOption"));
    option->setProperty("card", true);
    option->setStyleSheet(QStringLiteral("QPushButton { min-height: 48px; }"));
    auto* layout = new QHBoxLayout(option);
    layout->setContentsMargins(16, 6, 16, 6);
    auto* name = new QLabel(plan.name);
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(name, 1);
    layout->addWidget(new QLabel(Money::format(plan.salePriceCents)));
    return option;
}

} // namespace

ClientManagementScreen::ClientManagementScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _view(new AsyncView)
    , _rowsLayout(new QVBoxLayout)
{
    setObjectName(QStringLiteral("clientManagementScreen"));
    setProperty("korvelPage", true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_view);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 16, 24, FloatingActionButton::ClearanceHeight);
    auto* empty = new QLabel(QStringLiteral("Aún no hay clientes. Agrega uno para llevar su membresía o sus compras."));
    empty->setObjectName(QStringLiteral("emptyClientsLabel"));
    empty->setProperty("role", QStringLiteral("muted"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    _empty = empty;
    // Alone on the page, the empty text takes all its height and so sits in the middle.
    layout->addWidget(_empty, 1);
    _rowsLayout->setSpacing(0);
    layout->addLayout(_rowsLayout);
    _tail = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    layout->addSpacerItem(_tail);
    _view->setContent(scrollingPage(content));

    _newClientButton = new FloatingActionButton(QStringLiteral("+  Nuevo cliente"), this);
    _newClientButton->setObjectName(QStringLiteral("newClientButton"));
    connect(_newClientButton, &QPushButton::clicked, this, [this] { _showClientDialog(); });
    setFocusProxy(_newClientButton);

    clientsProvider(
        services.db(), this, [this](const std::vector<Client>& clients) { showClients(clients); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

void ClientManagementScreen::showClients(const std::vector<Client>& clients)
{
    _empty->setVisible(clients.empty());
    _tail->changeSize(0, 0, QSizePolicy::Minimum, clients.empty() ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    _empty->parentWidget()->layout()->invalidate();
    if (sameRows(clients)) {
        // Updated in place: the menu button that has the focus keeps it while the list refreshes.
        for (size_t i = 0; i < clients.size(); ++i)
            _rows[i]->setClient(clients[i]);
    } else {
        rebuildRows(clients);
    }
    _view->showContent();
}

bool ClientManagementScreen::sameRows(const std::vector<Client>& clients) const
{
    if (clients.size() != _rows.size())
        return false;
    for (size_t i = 0; i < clients.size(); ++i) {
        if (_rows[i]->client().id != clients[i].id)
            return false;
    }
    return true;
}

void ClientManagementScreen::rebuildRows(const std::vector<Client>& clients)
{
    // A row that had the focus hands it to the row now at its place.
    std::optional<size_t> focused;
    for (size_t i = 0; i < _rows.size(); ++i) {
        if (_rows[i]->isAncestorOf(QApplication::focusWidget()))
            focused = i;
    }
    while (QLayoutItem* item = _rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _rows.clear();
    for (const Client& client : clients) {
        if (!_rows.empty()) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            _rowsLayout->addWidget(divider);
        }
        auto* row = new ClientTile(_services, client);
        connect(row, &ClientTile::sellPlanRequested, this, &ClientManagementScreen::sellPlan);
        connect(row, &ClientTile::pricesRequested, this, &ClientManagementScreen::openPrices);
        connect(row, &ClientTile::editRequested, this, [this](const Client& c) { _showClientDialog(c); });
        connect(row, &ClientTile::archiveRequested, this, &ClientManagementScreen::archive);
        _rowsLayout->addWidget(row);
        _rows.push_back(row);
    }
    if (focused) {
        QWidget* next = _rows.empty() ? static_cast<QWidget*>(_newClientButton)
                                      : _rows[std::min(*focused, _rows.size() - 1)]->findChild<QPushButton*>(
                                          QStringLiteral("clientMenuButton"));
        next->setFocus(Qt::OtherFocusReason);
    }
}

void ClientManagementScreen::_showClientDialog(const std::optional<Client>& existing)
{
    auto* dialog = new ClientDialog(existing, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, existing] {
        const std::optional<ClientFields> fields = dialog->fields();
        if (!fields)
            return;
        const ClientFields values = *fields;
        _services.db()
            .run([existing, values](Repositories& r) {
                if (existing)
                    r.clients().update(*existing, values);
                else
                    r.clients().create(values);
            })
            .then(this, [] {})
            .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
    });
    dialog->open();
    dialog->setFocus();
}

void ClientManagementScreen::archive(const Client& client)
{
    _services.db()
        .run([client](Repositories& r) { r.clients().setArchived(client); })
        .then(this, [] {})
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

void ClientManagementScreen::openPrices(const Client& client)
{
    RootNavigator* navigator = RootNavigator::of(this);
    if (!navigator)
        navigator = rootNavigatorKey();
    if (navigator)
        navigator->push(new ClientPricingScreen(_services, client));
}

void ClientManagementScreen::sellPlan(const Client& client)
{
    _services.db()
        .run([](Repositories& r) { return r.memberships().watchPlans(); })
        .then(this,
              [this, client](const std::vector<Product>& plans) {
                  if (plans.empty()) {
                      SnackBar::showError(this,
                                          QStringLiteral("Primero crea un plan en Ajustes → Planes de membresía."));
                      return;
                  }
                  _showSellPlanDialog(client, plans);
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

void ClientManagementScreen::_showSellPlanDialog(const Client& client, const std::vector<Product>& plans)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("sellPlanDialog"));
    const QString title = QStringLiteral("Plan para ") + client.name;
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title);
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    QPushButton* first = nullptr;
    for (const Product& plan : plans) {
        QPushButton* option = planOption(plan);
        layout->addWidget(option);
        if (!first)
            first = option;
        connect(option, &QPushButton::clicked, this, [this, dialog, client, plan] {
            dialog->accept();
            sell(client, plan);
        });
    }
    dialog->open();
    first->setFocus();
}

void ClientManagementScreen::sell(const Client& client, const Product& plan)
{
    const QString clientId = client.id;
    const QString name = client.name;
    _services.db()
        .run([clientId, plan](Repositories& r) { return r.memberships().sellPlanToClient(clientId, plan); })
        .then(this,
              [this, name](const Membership& membership) {
                  SnackBar::show(this, QStringLiteral("Membresía de ") + name + QStringLiteral(" vigente hasta ")
                                           + dayText(membership.endDate) + QLatin1Char('.'));
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

} // namespace korvel
