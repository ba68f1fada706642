/*
 * Shows the clients list and runs the actions on it: creating, editing, archiving, exclusive
 * prices and selling a membership plan. Clients and memberships come through separate watches that
 * feed the same list model, and the membership watch exists only while that module is active.
 * Database work goes through the runner, whose callbacks return to this screen, so each action
 * copies the values it needs before it starts. Failures of these actions appear as a snack bar,
 * whereas a failure to read the clients replaces the page's content with the error.
 */
#include "modules/clients/presentation/client_management_screen.h"

#include "services/app_services.h"
#include "korvel_register_shared/money.h"
#include "modules/clients/presentation/client_dialog.h"
#include "modules/clients/presentation/client_pricing_screen.h"
#include "modules/clients/presentation/client_list_model.h"
#include "services/business_profile_state.h"
#include "repositories/client_repository.h"
#include "repositories/customer_watches.h"
#include "repositories/membership_repository.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/floating_action_button.h"
#include "shared/widgets/menu_row_delegate.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/row_list.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Converted to local time first, so the day in the message matches the one in the list's rows.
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
    // A push button takes its size from its own text, which is empty here, and not from the layout
    // inside it; without a minimum height the labels would be squeezed.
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
    , _model(new ClientListModel(this))
    , _list(new QListView)
{
    setObjectName(QStringLiteral("clientManagementScreen"));
    setProperty("korvelPage", true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_view);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The floating button lies over the page and not in this layout, so the bottom margin keeps
    // the last row clear of it.
    layout->setContentsMargins(24, 16, 24, FloatingActionButton::ClearanceHeight);
    auto* empty = new QLabel(QStringLiteral("Aún no hay clientes. Agrega uno para llevar su membresía o sus compras."));
    empty->setObjectName(QStringLiteral("emptyClientsLabel"));
    empty->setProperty("role", QStringLiteral("muted"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    _empty = empty;
    // Alone on the page, the empty text takes all its height and so sits in the middle.
    layout->addWidget(_empty, 1);

    _list->setObjectName(QStringLiteral("clientList"));
    auto* delegate = new MenuRowDelegate(_list);
    delegate->setMonogramFallback(QPalette::Highlight);
    setUpRowList(_list, _model, delegate);
    // The view may then measure a single row and use its height for the rest. A delegate that gave
    // rows different heights would break this.
    _list->setUniformItemSizes(true);
    layout->addWidget(_list, 1);
    MenuRowDelegate::openRowMenusWith(_list, delegate, this, [this](int row) { openMenu(row); });
    _view->setContent(content);

    _newClientButton = new FloatingActionButton(QStringLiteral("+  Nuevo cliente"), this);
    _newClientButton->setObjectName(QStringLiteral("newClientButton"));
    connect(_newClientButton, &QPushButton::clicked, this, [this] { _showClientDialog(); });
    // Focus given to the page lands on the new client button.
    setFocusProxy(_newClientButton);

    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &ClientManagementScreen::followModules);
    // The signal reports only later changes, so the state at opening has to be applied by hand.
    followModules();
    clientsProvider(
        services.db(), this, [this](const std::vector<Client>& clients) { showClients(clients); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

// Receives the whole list each time, not a difference. The empty text and the list share one
// layout and exactly one of them is visible.
void ClientManagementScreen::showClients(const std::vector<Client>& clients)
{
    _empty->setVisible(clients.empty());
    _list->setVisible(!clients.empty());
    const bool listHadFocus = _list->hasFocus();
    // Read before setClients(), because a reset of the model clears the current index.
    const int current = _list->currentIndex().row();
    _model->setClients(clients);
    // A row that had the keyboard hands it to the row now at its place; an emptied list to "Nuevo cliente".
    if (current >= 0 && !_list->currentIndex().isValid() && !clients.empty())
        _list->setCurrentIndex(_model->index(std::min(current, int(clients.size()) - 1)));
    if (listHadFocus && clients.empty())
        _newClientButton->setFocus(Qt::OtherFocusReason);
    _view->showContent();
}

bool ClientManagementScreen::membershipsOn() const
{
    return _services.businessProfile().moduleActive(ModuleKey::memberships);
}

// Brings the watch in line with the module. The watch pointer doubles as the record of the current
// state, so a profile change that leaves the module as it was does nothing, and a second watch is
// never started beside the first.
void ClientManagementScreen::followModules()
{
    if (membershipsOn() && !_membershipsWatch) {
        // Must come before the watch starts: switching the line on clears the model's memberships
        // and would wipe out any already delivered.
        _model->setMembershipsShown(true);
        _membershipsWatch = latestMembershipsProvider(
            _services.db(), this, [this](const std::vector<Membership>& latest) { _model->setMemberships(latest); },
            [this](const KorvelError&) { _model->setMembershipsFailed(); });
    } else if (!membershipsOn() && _membershipsWatch) {
        delete _membershipsWatch;
        // Cleared so that activating the module again starts a new watch and a later call does not
        // delete this one twice.
        _membershipsWatch = nullptr;
        _model->setMembershipsShown(false);
    }
}

// Returns the menu it opened, or null when the row no longer exists.
QMenu* ClientManagementScreen::openMenu(int row)
{
    if (row < 0 || row >= _model->rowCount())
        return nullptr;
    // A copy, because the model may replace its clients while the menu is open and a reference
    // into it would dangle. The entries act on the client as it was when the menu opened.
    const Client client = _model->client(row);
    QMenu* menu = MenuRowDelegate::newRowMenu(this, QStringLiteral("clientMenu"));
    const auto entry = [this, menu](const QString& text, auto act) {
        connect(menu->addAction(text), &QAction::triggered, this, act);
    };
    // Asked at each opening, so the entry follows the module without the menu being rebuilt
    // elsewhere.
    if (membershipsOn())
        entry(QStringLiteral("Vender / renovar plan"), [this, client] { sellPlan(client); });
    entry(QStringLiteral("Precios exclusivos"), [this, client] { openPrices(client); });
    entry(QStringLiteral("Editar"), [this, client] { _showClientDialog(client); });
    entry(QStringLiteral("Archivar"), [this, client] { archive(client); });

    MenuRowDelegate::popUpRowMenu(_list, _model->index(row), menu);
    return menu;
}


// Without a client the dialog creates one, otherwise it updates the one given. open() does not
// block, so the storing happens in the accepted handler after this method has returned.
void ClientManagementScreen::_showClientDialog(const std::optional<Client>& existing)
{
    auto* dialog = new ClientDialog(existing, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, existing] {
        // The dialog can still be read here: delete-on-close defers its deletion until control
        // returns to the event loop.
        const std::optional<ClientFields> fields = dialog->fields();
        if (!fields)
            return;
        // The job takes plain values and does not touch the dialog, which may be gone by the time
        // it runs.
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
    // The dialog passes focus on to its name field.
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
    // The shared navigator is the fallback when none is found from this widget; with neither, the
    // action does nothing.
    if (!navigator)
        navigator = rootNavigatorKey();
    if (navigator)
        navigator->push(new ClientPricingScreen(_services, client));
}

// Selling takes three steps: the plans are read here, the cashier picks one in the dialog, and
// sell() stores the membership. Plans are read afresh for each sale.
void ClientManagementScreen::sellPlan(const Client& client)
{
    _services.db()
        .run([](Repositories& r) { return r.memberships().watchPlans(); })
        .then(this,
              [this, client](const std::vector<Product>& plans) {
                  // The dialog relies on this check, as it focuses the first plan without testing
                  // that there is one.
                  if (plans.empty()) {
                      SnackBar::showError(this,
                                          QStringLiteral("Primero crea un plan en Ajustes → Planes de membresía."));
                      return;
                  }
                  _showSellPlanDialog(client, plans);
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

// Needs at least one plan. Clicking a plan sells it at once, with no further confirmation; closing
// the dialog any other way sells nothing.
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
        // Client and plan are captured by value, because the references passed in end with this
        // method while the dialog stays open.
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
    // Only the id and the name are copied: the job needs the id, and the message shown afterwards
    // needs the name.
    const QString clientId = client.id;
    const QString name = client.name;
    _services.db()
        .run([clientId, plan](Repositories& r) { return r.memberships().sellPlanToClient(clientId, plan); })
        .then(this,
              [this, name](const Membership& membership) {
                  // The end date comes from the membership the sale returned and is not computed
                  // here.
                  SnackBar::show(this, QStringLiteral("Membresía de ") + name + QStringLiteral(" vigente hasta ")
                                           + dayText(membership.endDate) + QLatin1Char('.'));
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

} // namespace korvel
