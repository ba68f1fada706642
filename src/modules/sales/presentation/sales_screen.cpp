/*
 * Runs the selling screen on database watches: the open shift decides the page, the open tickets
 * feed the till that says which ticket is shown, and that ticket's view fills the lines and the
 * footer. Text ended with Enter goes through the till, which hands it back as a scan with a ticket
 * and a turn; submitScan looks it up and the line is added. Actions write to the database and the
 * watches bring the result back, so handlers do not edit the shown lines themselves. Around a
 * payment, new scans wait for the next ticket.
 */
#include "modules/sales/presentation/sales_screen.h"

#include "core/catalog/product_display.h"
#include "core/sales/promotion_math.h"
#include "core/sales/ticket_item_subtotal.h"
#include "korvel_register_shared/bulk_unit.h"
#include "korvel_register_shared/printer_settings_repository.h"
#include "korvel_register_shared/quantity_input.h"
#include "korvel_register_shared/sale_line_allocation.h"
#include "modules/cash_register/presentation/cash_movement_dialog.h"
#include "modules/checkout/presentation/checkout_screen.h"
#include "modules/sales/application/product_matches.h"
#include "modules/sales/application/quantity_asterisk_formatter.h"
#include "modules/sales/application/quantity_prefix.h"
#include "modules/sales/application/quantity_texts.h"
#include "modules/sales/application/ticket_texts.h"
#include "modules/sales/application/ticket_total.h"
#include "modules/sales/presentation/bulk_quantity_dialog.h"
#include "modules/sales/presentation/open_tickets_dialog.h"
#include "modules/sales/presentation/product_search_results.h"
#include "modules/sales/presentation/recharge_quick_pick.h"
#include "modules/sales/presentation/sale_mode_picker_dialog.h"
#include "modules/sales/presentation/sales_action_bar.h"
#include "modules/sales/presentation/sales_footer.h"
#include "modules/sales/presentation/ticket_dialogs.h"
#include "modules/sales/presentation/ticket_item_delegate.h"
#include "modules/sales/presentation/ticket_items_model.h"
#include "modules/sales/presentation/ticket_strip.h"
#include "modules/sales/presentation/till_key_router.h"
#include "modules/sales_history/presentation/sales_history_screen.h"
#include "repositories/audit_log_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/client_pricing_repository.h"
#include "repositories/client_repository.h"
#include "repositories/insufficient_inventory_exception.h"
#include "repositories/paused_search.h"
#include "repositories/product_repository.h"
#include "repositories/recharge_repository.h"
#include "repositories/sales_repository.h"
#include "repositories/thermal_printer_repository.h"
#include "repositories/ticket_repository.h"
#include "services/active_ticket_state.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "services/pricing_settings_controllers.h"
#include "services/printing_services.h"
#include "shared/widgets/focus_request.h"
#include "shared/widgets/mouse_only_confirm_dialog.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/kept_selection.h"
#include "shared/widgets/sticky_search_focus.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

namespace {

const QString NoShiftSentence
    = QStringLiteral("No hay una caja abierta en este dispositivo. Ve a Corte para abrir el turno antes de vender.");
// Kept in lower case because rechargeMenuOpen lowers the typed text before comparing. F9 puts this
// same word in the field, so the key and the typed word lead to the same menu.
const QString RechargeWord = QStringLiteral("recarga");

/** A refusal of what was typed in @p dialog, said there: the dialog stays open to be answered again. */
void refuseIn(QDialog* dialog, const KorvelError& error)
{
    // Callers pass a guarded pointer, which is null once the dialog was deleted while its write
    // was running; the refusal then has no place to be shown and is dropped.
    if (dialog != nullptr)
        SnackBar::showError(dialog, error.message());
}

QString unknownCodeMessage(const QString& code)
{
    return QStringLiteral("No se encontró el código \"%1\". Verifica e intenta de nuevo.").arg(code);
}

QProgressBar* busyBar()
{
    auto* bar = new QProgressBar;
    // An empty range makes Qt draw a busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(200);
    return bar;
}

QString ticketFailure(QString reason)
{
    // The sentence below puts its own full stop after the reason, so "Sin red." is cut to "Sin
    // red" first; otherwise two would follow each other.
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return QStringLiteral("No se pudo abrir el ticket nuevo: %1. Lo que escanees espera a ese ticket: pulsa F6 "
                          "para abrirlo.")
        .arg(reason);
}

QWidget* centred(QWidget* content)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(content, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

// Common path of the screen's database work: it does nothing without a signed-in user, otherwise
// runs fn and gives its result to onValue, or its error to showFailure. Some callers use it for
// plain reads too. Code that must show a refusal inside a dialog, or end a scan's turn on failure,
// calls run() directly, because here a caller hears nothing of an error or of the early return.
template <typename Fn, typename OnValue> void SalesScreen::write(Fn fn, OnValue onValue)
{
    if (!canAct())
        return;
    _services.db().run(std::move(fn)).then(this, std::move(onValue)).orElse(this, [this](const KorvelError& error) {
        showFailure(error);
    });
}

// The callback given to the till only queues releaseScans on the event loop, so scans are never
// taken from inside the till call that fired it. The order of the body matters: the workspace
// creates the widgets, the key router needs its search field, and the watches come after both
// because their answers write into those widgets.
SalesScreen::SalesScreen(AppServices& services, std::function<void()> openManagement, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _openManagement(std::move(openManagement))
    , _deviceId(services.deviceId())
    , _till([this] { QTimer::singleShot(0, this, &SalesScreen::releaseScans); })
{
    setObjectName(QStringLiteral("salesScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget;
    _message = new QLabel;
    _message->setObjectName(QStringLiteral("salesMessageLabel"));
    _message->setWordWrap(true);
    _message->setAlignment(Qt::AlignCenter);
    // The order of the pages is fixed: 0 is the busy bar and 1 the message, which watchShift and
    // showShift select by number. The workspace is selected by pointer.
    _pages->addWidget(centred(busyBar()));
    _pages->addWidget(centred(_message));
    _workspace = buildWorkspace();
    _pages->addWidget(_workspace);
    layout->addWidget(_pages);

    _keys = new TillKeyRouter(
        _till, {this, _search, [this](SalesKey key) { return handleKey(key); }, [this] { typeAsterisk(true); }}, this);
    new StickySearchFocus(this, _search);
    new KeptSelection(_search);
    connect(&_services.focusRequests().salesSearchFocusRequest, &FocusRequest::requested, this,
            &SalesScreen::focusSearch);
    // A ticket already chosen elsewhere in the program is given to the till before the first list
    // of open tickets arrives, so that list can be resolved with the choice known.
    if (const std::optional<QString>& wanted = _services.activeTicket().ticketId())
        _till.choose(*wanted);
    // setActiveTicket writes to this same state, so a choice made on this screen can come back
    // here. Resolving it a second time finds the id unchanged and starts no new query.
    connect(&_services.activeTicket(), &ActiveTicketState::changed, this, [this](const std::optional<QString>& id) {
        if (id)
            _till.choose(*id);
        resolveActiveTicket();
    });
    connect(&_services.businessProfile(), &BusinessProfileState::changed, this, &SalesScreen::refreshModules);
    // A new rounding rule needs no database read: the amounts are worked out again from the view
    // already held.
    connect(&_services.autoRoundingConfigController(), &SettingsController::changed, this, &SalesScreen::refreshLines);
    refreshModules();
    watchShift();
    focusSearch();
}

SalesScreen::~SalesScreen() = default;

int SalesScreen::shownLineCount() const
{
    return _model->rowCount();
}

void SalesScreen::setWindowClock(std::function<qint64()> clock)
{
    _till.setClock(std::move(clock));
}

// Creates the widgets that the other methods use without checking for null, so it runs once, from
// the constructor, before anything can call them. The returned widget becomes a page of _pages,
// which takes ownership.
QWidget* SalesScreen::buildWorkspace()
{
    auto* workspace = new QWidget;
    auto* layout = new QVBoxLayout(workspace);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);

    _actionBar = new SalesActionBar;
    // With no ticket shown, the asterisk goes through handleKey as well, which turns it down, so
    // nothing opens.
    connect(_actionBar, &SalesActionBar::triggered, this, [this](SalesKey key) {
        // The "Granel" button always opens the selected line, whatever the search field holds.
        if (key == SalesKey::Asterisk && _activeTicketId)
            openBulkEntry();
        else
            handleKey(key);
    });
    layout->addWidget(_actionBar);

    _strip = new TicketStrip;
    connect(_strip, &TicketStrip::chosen, this, &SalesScreen::setActiveTicket);
    connect(_strip, &TicketStrip::actionsRequested, this, &SalesScreen::openTicketActions);
    layout->addWidget(_strip);

    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("salesSearchLineEdit"));
    _search->setPlaceholderText(QStringLiteral("Nombre o código de barras  (ej. 2*código)"));
    _search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    _search->setMinimumHeight(40);
    _search->setStyleSheet(QStringLiteral("font-size: 16px;"));
    connect(_search, &QLineEdit::textEdited, this, &SalesScreen::onSearchEdited);
    // Text set by code (a clear, the top-up word) counts as typed once the filters have passed.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Text already stored in _searchText has been dealt with. Going on would reset the
        // highlighted top-up amount for no change.
        if (text == _searchText)
            return;
        _searchText = text;
        _rechargePick = 0;
        showSearchArea();
    });
    connect(_search, &QLineEdit::returnPressed, this, &SalesScreen::addTopMatch);
    layout->addWidget(_search);

    _waitingScans = new QLabel;
    _waitingScans->setObjectName(QStringLiteral("waitingScansLabel"));
    _waitingScans->setProperty("role", QStringLiteral("warning"));
    _waitingScans->setWordWrap(true);
    _waitingScans->hide();
    layout->addWidget(_waitingScans);

    _searchArea = new QStackedWidget;
    _searchResults = new ProductSearchResults;
    connect(_searchResults, &ProductSearchResults::chosen, this, &SalesScreen::addChosen);
    _rechargePickView = new RechargeQuickPick(_services.db());
    // The clicked index is stored before the sale because addRecharge takes no argument: it sells
    // whatever amount _rechargePick points at, for a click and for Enter alike.
    connect(_rechargePickView, &RechargeQuickPick::clicked, this, [this](int index) {
        _rechargePick = index;
        _rechargePickView->setHighlighted(index);
        addRecharge();
    });
    _searchArea->addWidget(_searchResults);
    _searchArea->addWidget(_rechargePickView);
    _searchArea->hide();
    layout->addWidget(_searchArea);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    _linesArea = new QStackedWidget;
    _linesMessage = new QLabel;
    _linesMessage->setObjectName(QStringLiteral("linesMessageLabel"));
    _linesMessage->setAlignment(Qt::AlignCenter);
    _linesView = new QListView;
    _linesView->setObjectName(QStringLiteral("ticketItemsListView"));
    // The view takes neither focus nor a selection of its own. The selected line is the id in
    // _selectedLineId, which the model is told about, so the keyboard can stay in the search field
    // while lines are clicked.
    _linesView->setFocusPolicy(Qt::NoFocus);
    _linesView->setUniformItemSizes(false);
    _linesView->setSelectionMode(QAbstractItemView::NoSelection);
    _linesView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _model = new TicketItemsModel(this);
    auto* delegate = new TicketItemDelegate(_linesView);
    _linesView->setModel(_model);
    _linesView->setItemDelegate(delegate);
    connect(delegate, &TicketItemDelegate::partClicked, this, [this](int row, TicketItemDelegate::Part part) {
        if (row < 0 || row >= _model->rowCount())
            return;
        // A copy, not a reference into the model: removing asks a question first, and the rows may
        // be replaced by a new view of the ticket before it is answered.
        const TicketItem line = _model->rowAt(row).line;
        switch (part) {
        case TicketItemDelegate::Part::Name:
            selectLine(line.id);
            focusSearch();
            break;
        case TicketItemDelegate::Part::Minus:
            stepTicketQuantity(line.id, -1);
            break;
        case TicketItemDelegate::Part::Plus:
            stepTicketQuantity(line.id, 1);
            break;
        case TicketItemDelegate::Part::Remove:
            confirmRemove(line);
            break;
        case TicketItemDelegate::Part::None:
            break;
        }
    });
    // resolveActiveTicket selects this busy page by its index 0 while another ticket loads; the
    // message and the list are selected by pointer.
    _linesArea->addWidget(centred(busyBar()));
    _linesArea->addWidget(_linesMessage);
    _linesArea->addWidget(_linesView);
    layout->addWidget(_linesArea, 1);

    _footer = new SalesFooter;
    connect(_footer, &SalesFooter::deleteTicketClicked, this, &SalesScreen::deleteActiveTicket);
    connect(_footer, &SalesFooter::historyClicked, this, &SalesScreen::openSalesHistory);
    connect(_footer, &SalesFooter::reprintClicked, this, &SalesScreen::reprintLastSale);
    connect(_footer, &SalesFooter::checkoutClicked, this, &SalesScreen::openCheckout);
    layout->addWidget(_footer);
    return workspace;
}

// Watching

void SalesScreen::watchShift()
{
    // Starts the two watches tied to this screen: the device's open register and its latest sale.
    // The device id is copied so that the queries hold no pointer to the screen. A failure of the
    // first replaces the workspace with the message page, because without knowing the shift
    // nothing can be sold.
    const QString deviceId = _deviceId;
    _services.db().watch<std::optional<CashRegister>>(
        CashRegisterRepository::registerTables(), this,
        [deviceId](Repositories& r) { return r.cashRegisters().openRegister(deviceId); },
        [this](const std::optional<CashRegister>& shift) { showShift(shift); },
        [this](const KorvelError& error) {
            _message->setText(QStringLiteral("Error: ") + error.message());
            _pages->setCurrentIndex(1);
        });
    const QString device = _deviceId;
    _services.db().watch<std::optional<Sale>>(
        SalesRepository::watchedTables(), this, [device](Repositories& r) { return r.sales().watchLatest(device); },
        [this](const std::optional<Sale>& sale) {
            _latestSale = sale;
            refreshFooter();
        });
}

// Without a shift the workspace gives way to the message page and waiting scans are dropped. With
// one, the workspace returns and the watch of open tickets is started if there is none yet.
void SalesScreen::showShift(const std::optional<CashRegister>& shift)
{
    _shift = shift;
    if (!shift) {
        // The closing named the codes held for a new ticket: they go with the shift.
        _till.dropWaiting();
        // Dropping the scans changes only the till. This call brings the shared list of waiting
        // scans and the warning label in line with it.
        showWaitingScans();
        _message->setText(NoShiftSentence);
        _pages->setCurrentIndex(1);
        return;
    }
    _pages->setCurrentWidget(_workspace);
    focusSearch();
    // The ticket watch is started by the first open shift and kept when that shift closes, so the
    // next opening must not start a second one.
    if (_ticketsWatch)
        return;
    const QString deviceId = _deviceId;
    _ticketsWatch = _services.db().watch<std::vector<Ticket>>(
        TicketRepository::watchedTables(), this,
        [deviceId](Repositories& r) { return r.tickets().watchOpen(deviceId); },
        [this](const std::vector<Ticket>& tickets) { showTickets(tickets); });
}

// Takes in a new list of open tickets. The till gets the ids before resolveActiveTicket asks it
// which ticket to show, so a ticket that has just been closed is no longer among those it knows as
// open. openCheckout also calls this again with the held list when the payment page is left
// without a sale.
void SalesScreen::showTickets(const std::vector<Ticket>& tickets)
{
    _tickets = tickets;
    _ticketsLoaded = true;
    std::vector<QString> ids;
    ids.reserve(tickets.size());
    for (const Ticket& ticket : tickets)
        ids.push_back(ticket.id);
    _till.setOpenTickets(std::move(ids));
    // After a sale the ticket for the next scans is made by the sale's follow-up, never here.
    if (tickets.empty() && !_creatingFirstTicket && !_checkout && !_till.awaitingSaleTicket()
        && !_till.stranded() && canAct()) {
        // Set before the request goes out: another empty list may arrive while it runs and would
        // ask for a second ticket. Success only clears the flag, since the watch itself delivers
        // the new ticket.
        _creatingFirstTicket = true;
        const QString deviceId = _deviceId;
        const QString user = userId();
        _services.db()
            .run([deviceId, user](Repositories& r) { return r.tickets().ensureActive(deviceId, user); })
            .then(this, [this](const Ticket&) { _creatingFirstTicket = false; })
            .orElse(this, [this](const KorvelError& error) {
                // Cleared on failure too, so that the next empty list tries again instead of
                // leaving the device without a ticket.
                _creatingFirstTicket = false;
                showFailure(error);
            });
    }
    resolveActiveTicket();
}

// Brings the screen in line with the ticket the till wants shown, which may be none. It can be
// called at any time: with the same ticket it refreshes the strip and the waiting scans, and only
// a change of ticket drops the selection, empties the view and asks for new data.
void SalesScreen::resolveActiveTicket()
{
    const std::optional<QString> active = _till.shownTicket();
    _strip->setTickets(_tickets, active);
    showWaitingScans();
    if (_activeTicketId != active) {
        _activeTicketId = active;
        _selectedLineId.reset();
        _model->setSelectedLineId(std::nullopt);
        // The view is emptied before the new one loads, so the footer shows no amount of the
        // previous ticket and charging stays disabled. Without this, openCheckout would find the
        // old ticket's lines next to the new ticket's id.
        _view = {};
        refreshFooter();
        _linesArea->setCurrentIndex(0);
        if (active) {
            const QString id = *active;
            std::function<TicketView(Repositories&)> query = [id](Repositories& r) { return readTicketView(r, id); };
            QSet<QString> tables = TicketRepository::watchedTables();
            // The view also carries each product's unit, so a change in the products table has to
            // refresh it.
            tables.insert(QStringLiteral("products"));
            // One watch serves the screen for its whole life and is pointed at the next ticket.
            // When no ticket is shown it is left as it was, and showTicketView ignores what it
            // still reports.
            if (_ticketWatch)
                _services.db().rewatch(*_ticketWatch, tables, query);
            else
                _ticketWatch = _services.db().watch<TicketView>(
                    tables, this, query, [this](const TicketView& view) { showTicketView(view); });
        }
    }
    // A ticket that is now shown may be the one that waiting scans needed, so they are tried after
    // each resolution.
    releaseScans();
}

// Reads the ticket, its lines and their units in one go, so that the three belong together on
// screen. The loaded flag tells a ticket read and found empty from a view not read yet, which
// otherwise look the same.
SalesScreen::TicketView SalesScreen::readTicketView(Repositories& r, const QString& ticketId)
{
    TicketView view;
    view.ticketId = ticketId;
    view.loaded = true;
    view.ticket = r.tickets().watchOne(ticketId);
    view.lines = r.tickets().watchItems(ticketId);
    // Fetches the units of all the ticket's products with one query instead of one per line. A
    // product without a row here leaves no entry, and refreshLines then formats the quantity
    // without a unit.
    r.database().connection().query(QStringLiteral("SELECT id, unit FROM products WHERE id IN "
                                                   "(SELECT product_id FROM ticket_items WHERE ticket_id = ?)"),
                                    {ticketId},
                                    [&view](const SqlRow& row) { view.units.insert(row.text(0), row.text(1)); });
    return view;
}

void SalesScreen::showTicketView(const TicketView& view)
{
    // An answer about a ticket no longer shown (the sold one while the next is awaited) changes nothing.
    if (view.ticketId != _activeTicketId)
        return;
    _view = view;
    _actionBar->setTicketHasClient(view.ticket && view.ticket->clientId.has_value());
    refreshLines();
}

// Rebuilds the rows from the held view; runs for a new view and for a new rounding rule. Until a
// view is loaded it leaves the busy page alone, so the "Ticket vacío" text is not shown for a
// ticket that is still being read.
void SalesScreen::refreshLines()
{
    if (!_view.loaded)
        return;
    const AutoRoundingConfig rounding = _services.autoRoundingConfigController().state();
    // The total is worked out once for the whole ticket, and displayedCents follows the order of
    // the lines: entry i is the amount shown for line i. Sorting or filtering the rows below would
    // pair amounts with the wrong lines.
    const TicketTotal total = TicketTotal::of(_view.ticket, _view.lines, rounding);
    std::vector<TicketItemsModel::Row> rows;
    rows.reserve(_view.lines.size());
    for (size_t i = 0; i < _view.lines.size(); ++i) {
        const TicketItem& line = _view.lines[i];
        const qint64 amount = total.displayedCents[i];
        const auto unit = _view.units.constFind(line.productId);
        // The price per unit is worked out with the displayed amount, so it is not simply the
        // price stored in the line.
        rows.push_back(
            {line,
             Money::format(displayedUnitPriceCents(amount, line.unitPriceCents, line.quantity))
                 + QStringLiteral(" c/u"),
             QuantityTexts::ticketQuantity(
                 unit == _view.units.constEnd() ? std::nullopt : std::optional<QString>(*unit), line.quantity),
             Money::format(amount)});
    }
    _model->setRows(std::move(rows));
    // The selection is given again after the rows were replaced. An id whose line is not in the
    // ticket yet is kept: lineAdded may select a line before the watch delivers it, and this is
    // where it then becomes highlighted and scrolled into view.
    _model->setSelectedLineId(_selectedLineId);
    if (_view.lines.empty()) {
        _linesMessage->setText(QStringLiteral("Ticket vacío. Busca o escanea un producto."));
        _linesArea->setCurrentWidget(_linesMessage);
    } else {
        _linesArea->setCurrentWidget(_linesView);
        if (_selectedLineId) {
            if (const int row = _model->rowOf(*_selectedLineId); row >= 0)
                _linesView->scrollTo(_model->index(row));
        }
    }
    refreshFooter();
    // Sent last, when the model, the page and the footer already agree, so a listener that looks
    // at the screen finds it complete.
    Q_EMIT linesShown(_model->rowCount());
}

// Works from the held view, loaded or not: right after a change of ticket the view is empty, which
// gives no articles and disables both deleting and charging.
void SalesScreen::refreshFooter()
{
    const TicketTotal total
        = TicketTotal::of(_view.ticket, _view.lines, _services.autoRoundingConfigController().state());
    int articles = 0;
    for (const TicketItem& line : _view.lines)
        articles += TicketTexts::presentationCount(line);
    QString lastPayment;
    if (_latestSale) {
        // The change given and the amount received are known only for a sale charged on this
        // screen, so they are matched by sale id. If the latest sale is another one, for example
        // one stored before the screen was opened, the summary is written without them.
        const bool fromHere = _lastCheckout && _lastCheckout->saleId == _latestSale->id;
        lastPayment = TicketTexts::lastCheckoutSummary(
            fromHere ? _lastCheckout->changeCents : std::nullopt, _latestSale->otherLabel, _latestSale->paymentType,
            fromHere ? _lastCheckout->tenderedCents : std::nullopt, _latestSale->totalCents);
    }
    _footer->show(articles, total.totalCents, lastPayment, _view.ticket.has_value(), !_view.lines.empty());
}

void SalesScreen::refreshModules()
{
    const BusinessProfileState& profile = _services.businessProfile();
    // This affects the buttons only. handleKey asks for the module again on F9 and F10, because a
    // key can be pressed while its button is hidden.
    _actionBar->setModules(profile.moduleActive(ModuleKey::recharges), profile.moduleActive(ModuleKey::clients));
}

// Keys

void SalesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusSearch();
}

// Runs the action of a key, pressed or clicked on the action bar, and returns whether the key was
// taken. The first switch holds what works with no ticket shown: focusing the search, opening
// management and, with stranded scans, making their ticket. Everything after it needs an active
// ticket.
bool SalesScreen::handleKey(SalesKey key)
{
    switch (key) {
    case SalesKey::Other:
        return false;
    case SalesKey::F1:
        focusSearch();
        return true;
    case SalesKey::F4:
        if (_openManagement)
            _openManagement();
        return true;
    case SalesKey::F6:
        // Stranded scans need a ticket even when none is shown.
        if (_till.stranded()) {
            makeTicketForScans();
            return true;
        }
        break;
    default:
        break;
    }
    // From here on the actions may rely on a ticket being shown; without one the key is reported
    // as not taken.
    if (!_activeTicketId)
        return false;
    const BusinessProfileState& profile = _services.businessProfile();
    switch (key) {
    case SalesKey::F2:
        reprintLastSale();
        break;
    case SalesKey::F3:
        openSalesHistory();
        break;
    case SalesKey::F5:
        openTicketsSheet();
        break;
    case SalesKey::F6:
        newTicket();
        break;
    case SalesKey::F7:
        openCashMovement(true);
        break;
    case SalesKey::F8:
        openCashMovement(false);
        break;
    case SalesKey::F9:
        // With the module off the key does nothing but still counts as taken, as the return at the
        // end shows; F10 behaves in the same way.
        if (profile.moduleActive(ModuleKey::recharges))
            openRechargeMenu();
        break;
    case SalesKey::F10:
        if (profile.moduleActive(ModuleKey::clients))
            pickClient();
        break;
    case SalesKey::F11:
        applyPromotion();
        break;
    case SalesKey::F12:
        if (_shift)
            openCheckout();
        break;
    case SalesKey::Delete:
        removeSelected();
        break;
    case SalesKey::Up:
        // The same two arrows serve the top-up amounts while that menu is open and the ticket's
        // lines otherwise, so only one of the two selections moves per press.
        rechargeMenuOpen() ? moveRechargeSelection(-1) : moveSelected(-1);
        break;
    case SalesKey::Down:
        rechargeMenuOpen() ? moveRechargeSelection(1) : moveSelected(1);
        break;
    case SalesKey::Plus:
        bumpSelected(1);
        break;
    case SalesKey::Minus:
        bumpSelected(-1);
        break;
    case SalesKey::Asterisk:
        typeAsterisk();
        break;
    default:
        return false;
    }
    return true;
}

// Decides what an asterisk means. With nothing in the field, or with the focus elsewhere and
// intoField false, it opens the quantity entry of the selected line. With quantity digits in the
// field, such as "2", it makes "2*", ready for the code that follows. Any other text is refused
// with a message and left as it was.
void SalesScreen::typeAsterisk(bool intoField)
{
    if (!(intoField || _search->hasFocus()) || _searchText.trimmed().isEmpty()) {
        openBulkEntry();
        return;
    }
    // With text in the field the key belongs to the quantity prefix, never to the selected line.
    if (QuantityAsteriskFormatter::isQuantityDigits(_searchText)) {
        setSearchText(_searchText.trimmed() + QLatin1Char('*'));
        _search->setCursorPosition(int(_search->text().size()));
        return;
    }
    SnackBar::showError(this, QuantityAsteriskFormatter::refusal(_searchText));
}

void SalesScreen::focusSearch()
{
    // Waits for the next turn of the event loop, so that the focus is taken after the current
    // event has finished with it, for example after a closing dialog has handed it back.
    QTimer::singleShot(0, this, [this] { _search->setFocus(Qt::OtherFocusReason); });
}

void SalesScreen::focusRefusedSearch()
{
    // The refused text stays for the cashier to read, selected so that the next scan replaces it
    // instead of running on from it.
    QTimer::singleShot(0, this, [this] {
        _search->setFocus(Qt::OtherFocusReason);
        _search->selectAll();
    });
}

// Search field

void SalesScreen::onSearchEdited(const QString& text)
{
    // The filter compares the text before this edit with the one after it, so _searchText must
    // still hold the old one here; it is updated only further down.
    const QString filtered = QuantityAsteriskFormatter::filter(_searchText, text, _keys && _keys->typingACode());
    if (filtered != text) {
        // Read before setText, which moves the cursor to the end. With five characters, the cursor
        // at 5 and a filtered text of four, it becomes 5 - (5 - 4) = 4. The clamp below covers a
        // cursor that stood before the removed characters.
        const int cursor = _search->cursorPosition() - int(text.size() - filtered.size());
        _search->setText(filtered);
        _search->setCursorPosition(std::clamp(cursor, 0, int(filtered.size())));
    }
    _searchText = filtered;
    _rechargePick = 0;
    _rechargePickView->setHighlighted(0);
    showSearchArea();
}

// Setting a different text already runs the textChanged handler, which does the same steps. They
// are repeated because Qt sends no signal when the field already holds this text, and _searchText
// has to match it in that case too. The repeat starts no second search, since showSearchArea knows
// the text it last searched.
void SalesScreen::setSearchText(const QString& text)
{
    _search->setText(text);
    _searchText = text;
    _rechargePick = 0;
    showSearchArea();
}

void SalesScreen::clearSearch()
{
    setSearchText(QString());
}

// The menu has no flag of its own: it is open exactly while the field reads the word, whatever its
// case or the spaces around it, so " Recarga " opens it. Editing or clearing the field is
// therefore enough to close it.
bool SalesScreen::rechargeMenuOpen() const
{
    return _services.businessProfile().moduleActive(ModuleKey::recharges)
        && _searchText.trimmed().toLower() == RechargeWord;
}

// Chooses what is below the search field from its text alone: nothing for a blank field, the
// top-up amounts for their word, the product results for the rest. It may be called repeatedly
// with the same text.
void SalesScreen::showSearchArea()
{
    const QString trimmed = _searchText.trimmed();
    if (trimmed.isEmpty()) {
        _searchArea->hide();
        // The last search stops following the catalogue.
        delete _productSearch;
        _productSearch = nullptr;
        // Forgotten together with the search, so that typing the same text again starts a new one
        // instead of being taken as already shown.
        _resultsText.clear();
        return;
    }
    _searchArea->show();
    if (rechargeMenuOpen()) {
        _searchArea->setCurrentWidget(_rechargePickView);
        return;
    }
    _searchArea->setCurrentWidget(_searchResults);
    // Compared without outer spaces, so "agua" and "agua " share one search and a trailing space
    // does not send the list back to its loading state.
    if (trimmed == _resultsText)
        return;
    if (!_productSearch) {
        _productSearch = new PausedSearch<std::vector<ProductMatch>>(
            _services.db(), this, [this](const std::vector<ProductMatch>& matches) { onSearchResults(matches); },
            [this](const KorvelError& error) { _searchResults->showError(error.message()); },
            PausedSearch<std::vector<ProductMatch>>::PauseMilliseconds, WatchOn::Writer);
        // Behind the till's other pages, or with the top-up menu in its place, sales re-read nothing.
        _productSearch->pauseWhileHidden(_searchResults);
    }
    _resultsText = trimmed;
    _searchResults->showLoading();
    // Read here and copied into the query, which then needs nothing from the screen when it runs
    // after the pause.
    const bool inventoryShown = _services.businessProfile().inventoryModuleActive();
    _productSearch->searchAfterPause(ProductMatches::tables(trimmed), [trimmed, inventoryShown](Repositories& r) {
        return ProductMatches::read(r, trimmed, inventoryShown);
    });
}

void SalesScreen::onSearchResults(const std::vector<ProductMatch>& matches)
{
    _searchResults->showMatches(matches);
}

// Adding products

void SalesScreen::addTopMatch()
{
    // Handles Enter in the search field. In the top-up menu it sells the highlighted amount;
    // otherwise the text goes to the till as an entry and is looked up by submitScan. The list of
    // results on screen is not consulted, so Enter does not depend on the search having answered
    // yet.
    if (rechargeMenuOpen()) {
        if (_activeTicketId)
            addRecharge();
        return;
    }
    // What a scanner sent starts a new entry: the text the field held around its keys is no part of it.
    const QString text = _till.entered(_search->text()).trimmed();
    if (text.isEmpty() || !canAct())
        return;
    // The field is the next scan's at once: a scanner does not wait for this one's answer, and what it
    // types meanwhile must neither run on from this text nor be cleared by its answer.
    clearSearch();
    // The second argument tells an entry ended by a scanner from a typed one. It comes back as
    // scan.scanned and decides whether the text is looked up as a code only or as a name as well.
    _till.enter(text, _till.lastEnterEndedScan());
    releaseScans();
    showWaitingScans();
}

void SalesScreen::releaseScans()
{
    // Takes scans until the till has none to hand out at the moment. One that must still wait
    // stays in the till, and the callback given in the constructor brings control back here later.
    while (const std::optional<TillTicketController::Scan> scan = _till.takeNext())
        submitScan(*scan);
    showWaitingScans();
}

// Puts the text of an entry back in the field, but only into a blank one: whatever stands there
// was typed since and belongs to the next entry. The result tells the caller whether the text is
// visible, and so whether it may be selected as the refused one.
bool SalesScreen::restoreScan(const QString& text)
{
    if (!_searchText.trimmed().isEmpty())
        return false;
    setSearchText(text);
    // Selected at once: the scanner's next code replaces it instead of running on from it.
    _search->selectAll();
    return true;
}

// Starts the lookup of one scan. Each way out has to end the scan's turn, or the scans behind it
// keep waiting: an unknown text and a failure end it here, while continueAddition and
// addWithPrefix take over that duty for the entries they receive.
void SalesScreen::submitScan(const TillTicketController::Scan& scan)
{
    if (const std::optional<QuantityPrefix> prefix = QuantityPrefix::parse(scan.text)) {
        addWithPrefix(*prefix, scan);
        return;
    }
    // The ticket is the one the till gave to this scan, not the one on screen, which may have
    // changed by the time the answer arrives.
    const QString ticketId = scan.ticketId;
    const QString text = scan.text;
    const bool scanned = scan.scanned;
    // A name is looked up in the same turn as a code, so the next scan waits for its line too. What a
    // scanner sent is a code: a product whose code merely contains it is not what was scanned.
    _services.db()
        .run([ticketId, text, scanned](Repositories& r) {
            return scanned ? TicketAdditions::addByCode(r, ticketId, text)
                           : TicketAdditions::addByCodeOrName(r, ticketId, text);
        })
        .then(this,
              [this, scan](const TicketAdditions::Outcome& outcome) {
                  if (outcome.step != TicketAdditions::Step::NotFound) {
                      continueAddition(scan.ticketId, outcome, scan);
                      return;
                  }
                  scan.turn->end();
                  refuseUnknown(scan.text, scan.scanned);
              })
        .orElse(this, [this, scan](const KorvelError& error) {
            scan.turn->end();
            // restoreScan runs first and its answer becomes selectRefused, so the field is
            // selected only if it really shows the refused text.
            showFailure(error, restoreScan(scan.text));
        });
}

void SalesScreen::refuseUnknown(const QString& text, bool scanned)
{
    // Said in words as well: a scanner's next code replaces the text in the field at once.
    SnackBar::showError(this, scanned ? unknownCodeMessage(text)
                                      : QStringLiteral("No se encontró \"%1\": ningún producto tiene ese código o "
                                                       "nombre.")
                                            .arg(text));
    // If the field already holds a newer entry, it is neither focused nor selected; selecting it
    // would let the next key wipe out what was being typed.
    if (restoreScan(text))
        focusRefusedSearch();
}

void SalesScreen::addWithPrefix(const QuantityPrefix& prefix, const TillTicketController::Scan& scan)
{
    // Its line is written only after the product's answer: the scans after it wait for its turn to end,
    // so that they reach the ticket after it.
    const auto close = [turn = scan.turn] { turn->end(); };
    // The whole entry is kept beside its two parts, because a refusal shows it again as it was
    // typed, quantity and asterisk included.
    const QString scanned = scan.text;
    const QString ticketId = scan.ticketId;
    const QString code = prefix.code;
    const QString quantityText = prefix.quantityText;
    _services.db()
        .run([code](Repositories& r) { return r.products().findByCode(code); })
        .then(this, [this, ticketId, code, quantityText, scanned, close](const std::optional<Product>& found) {
              // A refused prefix shows its text again for the cashier to correct.
              const auto refuse = [this, scanned, close](const QString& message) {
                  restoreScan(scanned);
                  SnackBar::showError(this, message);
                  focusSearch();
                  close();
              };
              if (!found) {
                  refuse(unknownCodeMessage(code));
                  return;
              }
              const Product product = *found;
              // The unit decides how the quantity is read. For a bulk product the refusal text
              // names both forms, grams as in 150*código and kilos with a point as in
              // 1.500*código; other products go through PieceQuantity, which brings its own
              // refusal text.
              if (isBulkUnit(product.unit)) {
                  const std::optional<double> quantity = quantityFromInputForUnit(quantityText, product.unit);
                  // Written as a negated comparison so that a value that is not a number is
                  // refused along with zero and negative ones.
                  if (!quantity || !(*quantity > 0)) {
                      refuse(QStringLiteral("Cantidad inválida. Usa gramos (ej. 150*código) o "
                                            "kilos con punto (ej. 1.500*código)."));
                      return;
                  }
                  // A bulk quantity passes a step of 0.0, while pieces pass no step at all.
                  // bumpSelected steps only lines whose quantityStep is above zero.
                  addPrefixedQuantity(ticketId, product, *quantity, 0.0);
                  // The turn ends once the write has been requested, not once it is stored; scans
                  // that were waiting for it make their own requests later.
                  close();
                  return;
              }
              const PieceQuantity pieces = PieceQuantity::read(quantityText);
              if (!pieces.quantity) {
                  refuse(pieces.refusal);
                  return;
              }
              const double quantity = *pieces.quantity;
              if (!pieces.needsMouseConfirmation) {
                  addPrefixedQuantity(ticketId, product, quantity, std::nullopt);
                  close();
                  return;
              }
              // The scan's turn stays open while the cashier decides. askCashier is called as the
              // callback is built, so the till knows about the question before the dialog can
              // appear. A "no" shows the entry again and adds nothing; both answers end the
              // question first and the turn last.
              _keys->openWhenKeysRest(mouseOnlyLargeQuantityDialog(
                  this, quantity,
                  [this, ticketId, product, quantity, scanned, close, question = _till.askCashier()](bool confirmed) {
                      question->end();
                      if (confirmed) {
                          addPrefixedQuantity(ticketId, product, quantity, std::nullopt);
                      } else {
                          restoreScan(scanned);
                          focusSearch();
                      }
                      close();
                  }));
          })
        .orElse(this, [this, close](const KorvelError& error) {
            close();
            showFailure(error);
        });
}

void SalesScreen::addPrefixedQuantity(const QString& ticketId, const Product& product, double quantity,
                                      std::optional<double> step)
{
    // The old selection goes before the write, and lineAdded selects the new line once it is
    // stored. The true passed there leaves the field alone: addTopMatch already cleared it, and it
    // may hold the next entry by now.
    selectLine(std::nullopt);
    write([ticketId, product, quantity,
           step](Repositories& r) { return r.tickets().addProduct(ticketId, product, quantity, step); },
          [this](const TicketItem& line) { lineAdded(line, true); });
    focusSearch();
}

// Adds a product clicked in the results. No scan is involved, so continueAddition gets none: there
// is no turn to end, and the field, which still holds the search, is cleared when the line has
// been added.
void SalesScreen::addChosen(const Product& product)
{
    if (!_activeTicketId)
        return;
    const QString ticketId = *_activeTicketId;
    write([ticketId, product](Repositories& r) { return TicketAdditions::addChosen(r, ticketId, product); },
          [this, ticketId](const TicketAdditions::Outcome& outcome) { continueAddition(ticketId, outcome); });
}

// Carries on after a lookup: it reports a line that was added, refuses an inactive product, or
// asks for the sale mode or the quantity. It serves both scans and clicked results. With a scan,
// its turn must end on each path, at once when nothing is left to ask and otherwise when the
// question closes; endTurn does nothing for a click.
void SalesScreen::continueAddition(const QString& ticketId, const TicketAdditions::Outcome& outcome,
                                   const std::optional<TillTicketController::Scan>& scan)
{
    using Step = TicketAdditions::Step;
    // The scan's turn lasts as long as this addition: until its line is written or its question closed.
    const std::shared_ptr<TillTicketController::Turn> turn = scan ? scan->turn : nullptr;
    const auto endTurn = [turn] {
        if (turn)
            turn->end();
    };
    if (!outcome.product) {
        endTurn();
        return;
    }
    const Product product = *outcome.product;
    // Modes that cannot sell it are named, so that the owner corrects them; the sale goes on without them.
    if (outcome.modesToCorrect)
        SnackBar::showError(this, *outcome.modesToCorrect);
    if (outcome.step == Step::Added) {
        // After a scan the field is not cleared, since the next code may already be in it; after a
        // click it is.
        lineAdded(*outcome.line, scan.has_value());
        endTurn();
        return;
    }
    // Not added at once: the scan's text shows again while the cashier answers or reads the refusal.
    const bool restored = !scan || restoreScan(scan->text);
    // An answer clears the field of the text the question showed, never of keys typed meanwhile.
    const std::optional<QString> shown
        = restored ? std::optional<QString>(scan ? scan->text : _searchText) : std::nullopt;
    // Clears the field only if it still reads what it showed when the question was asked. With
    // "queso" shown and still there, it is cleared; if a code has replaced it meanwhile, the code
    // stays. When the text could not be shown again, shown is empty and the field is left alone.
    const auto answeredWith
        = [this, shown](const TicketItem& line) { lineAdded(line, !(shown && _searchText == *shown)); };
    switch (outcome.step) {
    // Added was handled above and submitScan deals with NotFound before coming here; the cases
    // keep the turn from staying open should either arrive.
    case Step::NotFound:
    case Step::Added:
        endTurn();
        return;
    case Step::Inactive:
        SnackBar::showError(this, QStringLiteral("El producto está inactivo."));
        if (restored)
            focusRefusedSearch();
        endTurn();
        return;
    case Step::PickSaleMode: {
        // While the cashier answers, a scanner's keys are the till's (see TillTicketController).
        const auto answered = [endTurn, question = _till.askCashier()] {
            question->end();
            endTurn();
        };
        _keys->openWhenKeysRest(saleModePicker(
            this, outcome.modes, product,
            [this, ticketId, product, answered, answeredWith](const std::optional<SaleModeSelection>& selection) {
                // Nothing was chosen: the text stays in the field for another try, and both the
                // question and the turn end without a line.
                if (!selection) {
                    focusSearch();
                    answered();
                    return;
                }
                const SaleModeSelection chosen = *selection;
                write(
                    [ticketId, product, chosen](Repositories& r) {
                        SaleModeLineOptions options;
                        options.note = chosen.note;
                        return r.tickets().addSaleModeLine(ticketId, product, chosen.line.unitPriceCents,
                                                           chosen.line.quantity, options);
                    },
                    answeredWith);
                // Ends the question and the turn as soon as the write has been requested; the
                // line's answer arrives later through answeredWith.
                answered();
            }));
        return;
    }
    case Step::AskBulkQuantity: {
        const std::shared_ptr<TillTicketController::Turn> question = _till.askCashier();
        auto* dialog = BulkQuantityDialog::forProduct(ProductDisplayName::displayName(product), product.unit,
                                                      product.salePriceCents, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The dialog deletes itself on closing, which can happen before the database answers. The
        // guard then reads as null, and the answer skips the dialog.
        const QPointer<BulkQuantityDialog> guard(dialog);
        connect(dialog, &BulkQuantityDialog::submitted, this,
                [this, guard, ticketId, product, answeredWith](double quantity) {
                    // The question stays until its line is written: a refusal is read there and answered again.
                    if (!canAct())
                        return;
                    // Calls run() directly because write() would report an error on the screen,
                    // while here the refusal has to appear in the dialog, which stays open for
                    // another quantity.
                    _services.db()
                        .run([ticketId, product, quantity](Repositories& r) {
                            return r.tickets().addProduct(ticketId, product, quantity, 0.0);
                        })
                        .then(this,
                              [guard, answeredWith](const TicketItem& line) {
                                  // Accepting closes the dialog and so fires finished, which ends
                                  // the question and the turn, before the new line is selected.
                                  if (guard)
                                      guard->accept();
                                  answeredWith(line);
                              })
                        .orElse(this, [guard](const KorvelError& error) { refuseIn(guard, error); });
                });
        // Only a cancelled dialog needs this; after an accepted one lineAdded brings the focus
        // back.
        connect(dialog, &QDialog::rejected, this, &SalesScreen::focusSearch);
        // finished follows both an accepted and a cancelled dialog, so this single place ends the
        // question and then the turn for either outcome.
        connect(dialog, &QDialog::finished, this, [question, endTurn] {
            question->end();
            endTurn();
        });
        _keys->openWhenKeysRest(dialog);
        return;
    }
    }
}

void SalesScreen::lineAdded(const TicketItem& line, bool fromScan)
{
    if (!fromScan)
        clearSearch();
    // The line may not be in the list yet, as it arrives through the watch. Its id is kept and
    // refreshLines applies it when the rows come.
    selectLine(line.id);
    focusSearch();
}

// Lines

std::optional<TicketItem> SalesScreen::selectedLine() const
{
    // Looks the id up in the current view, so a selected line that has since left the ticket
    // counts as no selection rather than giving old data.
    if (!_selectedLineId)
        return std::nullopt;
    for (const TicketItem& line : _view.lines) {
        if (line.id == *_selectedLineId)
            return line;
    }
    return std::nullopt;
}

std::optional<TicketItem> SalesScreen::targetLine() const
{
    if (_view.lines.empty())
        return std::nullopt;
    if (std::optional<TicketItem> selected = selectedLine())
        return selected;
    // Without a valid selection the last line of the ticket is meant, so plus, minus and Delete
    // work without choosing a line first. openBulkEntry and applyPromotion use selectedLine
    // instead and do insist on a choice.
    return _view.lines.back();
}

void SalesScreen::selectLine(const std::optional<QString>& lineId)
{
    _selectedLineId = lineId;
    _model->setSelectedLineId(lineId);
    if (lineId) {
        if (const int row = _model->rowOf(*lineId); row >= 0)
            _linesView->scrollTo(_model->index(row));
    }
}

void SalesScreen::removeSelected()
{
    if (const std::optional<TicketItem> line = targetLine())
        confirmRemove(*line);
}

void SalesScreen::confirmRemove(const TicketItem& line)
{
    TicketDialogs::confirmRemoveItem(this, line.productNameSnapshot, [this, line](bool yes) {
        if (yes) {
            write([line](Repositories& r) { r.tickets().removeItem(line); }, [] {});
            // Checked when the answer comes, because another line may have been selected while the
            // question was open; that selection is kept.
            if (_selectedLineId == line.id)
                selectLine(std::nullopt);
        }
        focusSearch();
    });
}

void SalesScreen::moveSelected(int delta)
{
    const auto& lines = _view.lines;
    if (lines.empty())
        return;
    // Without a selection, moving starts from the last line. With three lines and nothing
    // selected, up gives 2 - 1 = 1, the middle one, and down gives 3, clamped back to 2. The
    // selection stops at both ends and does not wrap round.
    int index = int(lines.size()) - 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (_selectedLineId && lines[i].id == *_selectedLineId)
            index = int(i);
    }
    index = std::clamp(index + delta, 0, int(lines.size()) - 1);
    selectLine(lines[size_t(index)].id);
    focusSearch();
}

void SalesScreen::bumpSelected(int delta)
{
    const std::optional<TicketItem> line = targetLine();
    if (!line)
        return;
    // A line without a positive step has no amount to add or take away, so the cashier is sent to
    // the quantity entry instead.
    if (line->quantityStep > 0)
        stepTicketQuantity(line->id, delta);
    else
        SnackBar::showError(this, QStringLiteral("Este renglón es granel manual; usa * para ajustarlo."));
    focusSearch();
}

void SalesScreen::stepTicketQuantity(const QString& lineId, int steps)
{
    // Counted from the ticket's quantity when the write runs: a press that comes before the list shows the
    // one before it still adds to that one.
    write([lineId, steps](Repositories& r) { r.tickets().stepQuantity(lineId, steps); }, [] {});
}

// Opens the quantity entry for the selected line. The product and its sale modes are read again
// first, since the line itself does not say whether the product is sold in bulk or which modes
// restrict it. A missing product and one that is not bulk are refused with the same message.
void SalesScreen::openBulkEntry()
{
    const std::optional<TicketItem> found = selectedLine();
    if (!found) {
        SnackBar::showError(this, QStringLiteral("Selecciona un producto del ticket primero."));
        return;
    }
    const TicketItem line = *found;
    struct BulkContext
    {
        std::optional<Product> product;
        std::vector<SaleMode> modes;
    };
    write(
        [line](Repositories& r) {
            BulkContext context {r.products().getById(line.productId), {}};
            if (context.product)
                context.modes = r.products().saleModes(line.productId);
            return context;
        },
        [this, line](const BulkContext& context) {
            if (!context.product || !isBulkUnit(context.product->unit)) {
                SnackBar::showError(this, QStringLiteral("Este producto se vende por unidad; no usa gramos."));
                focusSearch();
                return;
            }
            // Looks for the mode the line came from by comparing its step with each mode. A step
            // of 0.25 that equals the increment of a weight mode is refused, because such a line
            // may only move by that increment; if a preset of 0.25 exists as well, the entry
            // opens. The steps are doubles, hence the small tolerance instead of equality.
            bool fixedIncrement = false;
            bool preset = false;
            for (const SaleMode& mode : context.modes) {
                if (mode.modeType == u"weight" && mode.allowedIncrement
                    && std::abs(*mode.allowedIncrement - line.quantityStep) <= 1e-6)
                    fixedIncrement = true;
                if (mode.modeType == u"preset" && mode.presetQuantity
                    && std::abs(*mode.presetQuantity - line.quantityStep) <= 1e-6)
                    preset = true;
            }
            if (fixedIncrement && !preset) {
                SnackBar::showError(this, QStringLiteral("Esta presentación sólo permite sus incrementos."));
                focusSearch();
                return;
            }
            auto* dialog
                = BulkQuantityDialog::forLine(line.productNameSnapshot, context.product->unit, line.unitPriceCents,
                                              line.quantity, ticketItemSubtotal(line), this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            const QPointer<BulkQuantityDialog> guard(dialog);
            connect(dialog, &BulkQuantityDialog::submitted, this, [this, guard, line](double quantity) {
                // The dialog stays open on a stock refusal, with the line unchanged.
                _services.db()
                    .run([line, quantity](Repositories& r) { r.tickets().setQuantity(line, quantity); })
                    .then(this,
                          [guard] {
                              if (guard)
                                  guard->accept();
                          })
                    .orElse(this, [guard](const KorvelError& error) { refuseIn(guard, error); });
            });
            // Covers both ways of closing, as nothing else returns the focus after this dialog.
            connect(dialog, &QDialog::finished, this, &SalesScreen::focusSearch);
            dialog->open();
        });
}

// Applies to the selected line the client's special price or, if there is none, the best manual
// promotion. The function in the write returns whether anything changed; when nothing did, no
// message is shown.
void SalesScreen::applyPromotion()
{
    const std::optional<TicketItem> line = selectedLine();
    if (!line || !_view.ticket)
        return;
    const TicketItem target = *line;
    const std::optional<QString> clientId = _view.ticket->clientId;
    write(
        [target, clientId](Repositories& r) {
            const std::optional<Product> product = r.products().getById(target.productId);
            if (!product)
                return false;
            if (clientId) {
                if (const std::optional<qint64> price = r.clientPricing().priceFor(*clientId, product->id)) {
                    // The key works as a switch for the client's price. With a product price of
                    // 1000 and a client price of 900, a line at 1000 goes to 900, and pressing
                    // again finds 900 and puts 1000 back. Either way it returns here, so a client
                    // price keeps promotions from being considered.
                    if (target.unitPriceCents == *price)
                        r.tickets().setLine(target, product->salePriceCents, 0, std::nullopt, true);
                    else
                        r.tickets().setLine(target, *price, 0, QStringLiteral("Precio especial de cliente"));
                    return true;
                }
            }
            // Only promotions without automatic application compete here; the best one is chosen
            // for the quantity the line has now.
            std::vector<SaleMode> manual;
            for (const SaleMode& mode : r.products().saleModes(product->id)) {
                if (mode.modeType == u"promotion" && !mode.autoApply)
                    manual.push_back(mode);
            }
            const std::optional<PromotionResult> best
                = PromotionMath::bestResult(product->salePriceCents, manual, target.quantity);
            if (!best)
                return false;
            const QString label = best->mode.label.value_or(QString()).trimmed();
            // The unit price stays the product's own and the saving is passed separately in cents.
            // A blank label leaves just the general text as the note, without a dangling colon.
            r.tickets().setLine(target, product->salePriceCents, best->savingCents,
                                label.isEmpty() ? QStringLiteral("Promo aplicada (F11)")
                                                : QStringLiteral("Promo aplicada (F11): ") + label);
            return true;
        },
        [this](bool applied) {
            if (applied)
                focusSearch();
        });
}

// Tickets and neighbours

void SalesScreen::setActiveTicket(const QString& ticketId)
{
    // The choice goes to the till and to the shared state, and the ticket is then resolved here
    // directly, so the screen follows even if the shared state already held this id and has no
    // change to report.
    _till.choose(ticketId);
    _services.activeTicket().setTicketId(ticketId);
    resolveActiveTicket();
    focusSearch();
}

void SalesScreen::openTicketsSheet()
{
    showOpenTicketsSheet(this, _services.db(), _deviceId, _activeTicketId,
                         [this](const std::optional<QString>& chosen) {
                             if (chosen)
                                 setActiveTicket(*chosen);
                             focusSearch();
                         });
}

void SalesScreen::newTicket()
{
    // The active ticket as the open list has it, so a question is asked even before its lines load.
    std::optional<Ticket> current;
    for (const Ticket& ticket : _tickets) {
        if (_activeTicketId && ticket.id == *_activeTicketId)
            current = ticket;
    }
    // Names the old ticket and creates the new one within one database call. A blank name creates
    // the ticket without renaming the current one.
    auto create = [this, current](const std::optional<QString>& name) {
        const QString deviceId = _deviceId;
        const QString user = userId();
        write(
            [current, name, deviceId, user](Repositories& r) {
                if (current && name && !name->trimmed().isEmpty())
                    r.tickets().rename(*current, name);
                return r.tickets().create(deviceId, user);
            },
            [this](const Ticket& ticket) {
                // The till is told about the new ticket before it is chosen, because the list of
                // open tickets that contains it may not have arrived yet.
                _till.made(ticket.id);
                setActiveTicket(ticket.id);
            });
    };
    if (!current) {
        create(std::nullopt);
        return;
    }
    TicketDialogs::askNameBeforeNew(this, [this, create](const std::optional<QString>& name) {
        // No value means that the question was cancelled, so nothing is created; an empty text is
        // an answer and does create a ticket.
        if (name)
            create(name);
        focusSearch();
    });
}

void SalesScreen::openTicketActions(const QString& ticketId)
{
    const auto found
        = std::find_if(_tickets.begin(), _tickets.end(), [&](const Ticket& t) { return t.id == ticketId; });
    if (found == _tickets.end())
        return;
    const Ticket ticket = *found;
    // Asks the database whether the ticket is empty: the screen holds lines only for the ticket it
    // shows, and the actions can be requested for any ticket in the strip.
    write(
        [ticketId](Repositories& r) { return r.tickets().isEmpty(ticketId); },
        [this, ticket](bool empty) {
            TicketDialogs::chooseTicketAction(
                this, !empty, [this, ticket](std::optional<TicketDialogs::TicketAction> action) {
                    if (!action)
                        return focusSearch();
                    switch (*action) {
                    case TicketDialogs::TicketAction::Rename:
                        TicketDialogs::askRename(
                            this, ticket.name.value_or(QString()), [this, ticket](const std::optional<QString>& name) {
                                if (name)
                                    write([ticket, name](Repositories& r) { r.tickets().rename(ticket, name); }, [] {});
                                focusSearch();
                            });
                        break;
                    case TicketDialogs::TicketAction::DeleteEmpty:
                        TicketDialogs::confirmDeleteEmpty(this, [this, ticket](bool yes) {
                            // A ticket that turned out to have lines stays, without a message.
                            if (yes && canAct())
                                _services.db()
                                    .run([ticket](Repositories& r) { r.tickets().deleteEmpty(ticket); })
                                    .then(this, [] {})
                                    .orElse(this, [](const KorvelError&) {});
                            focusSearch();
                        });
                        break;
                    case TicketDialogs::TicketAction::Archive:
                        TicketDialogs::askArchiveReason(this, [this, ticket](const std::optional<QString>& reason) {
                            if (reason) {
                                const QString trimmed = reason->trimmed();
                                // A reason of spaces only is stored as no reason: "  " becomes an
                                // empty optional, while " error " is stored as "error".
                                const std::optional<QString> stored
                                    = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
                                const QString deviceId = _deviceId;
                                const QString user = userId();
                                write([ticket, stored, deviceId,
                                       user](Repositories& r) { r.tickets().archive(ticket, deviceId, stored, user); },
                                      [] {});
                            }
                            focusSearch();
                        });
                        break;
                    }
                });
        });
}

void SalesScreen::deleteActiveTicket()
{
    if (!_view.ticket)
        return;
    // A ticket with lines is not deleted; the cashier gets an explanation instead. If the deleted
    // ticket was the last one open, showTickets asks for a new one when the empty list arrives.
    if (!_view.lines.empty()) {
        TicketDialogs::explainTicketWithProducts(this, [this] { focusSearch(); });
        return;
    }
    const Ticket ticket = *_view.ticket;
    write([ticket](Repositories& r) { r.tickets().deleteEmpty(ticket); }, [this] { focusSearch(); });
}

void SalesScreen::pickClient()
{
    if (!_view.ticket)
        return;
    // Taken when the question opens, so the answer goes to this ticket even if another one is
    // shown by then.
    const QString ticketId = _view.ticket->id;
    const bool hasClient = _view.ticket->clientId.has_value();
    write([](Repositories& r) { return r.clients().activeClients(); },
          [this, ticketId, hasClient](const std::vector<Client>& clients) {
              QStringList names;
              for (const Client& client : clients)
                  names << client.name;
              TicketDialogs::pickClient(
                  this, names, hasClient, [this, ticketId, clients](const std::optional<int>& chosen) {
                      if (chosen) {
                          // Stays empty for an index outside the list, and the ticket is then left
                          // without a client. With three clients, 0 to 2 pick one of them. The
                          // names were built in the order of this same copy, so index and client
                          // match.
                          std::optional<QString> clientId;
                          if (*chosen >= 0 && *chosen < int(clients.size()))
                              clientId = clients[size_t(*chosen)].id;
                          write([ticketId, clientId](Repositories& r) { r.tickets().setClient(ticketId, clientId); },
                                [] {});
                      }
                      focusSearch();
                  });
          });
}

// Opens the payment page for the shown ticket and connects its outcome to the till. The signals
// run in this order: storingSale when the payment is confirmed, saleRefused if it cannot be
// stored, and finished when the page ends, with or without a result.
void SalesScreen::openCheckout()
{
    // A scan still on its way to this ticket must land before it is charged, never on it once sold.
    if (_view.lines.empty() || !_shift || !_activeTicketId || !canAct() || _till.busy())
        return;
    RootNavigator* navigator = RootNavigator::of(this);
    if (!navigator)
        return;
    CheckoutServices checkout;
    checkout.db = &_services.db();
    checkout.shortcuts = &_services.shortcuts();
    // Handed over as functions, so the page gets the rate, the rounding and the printer settings
    // as they are when it asks, not as they were when it opened.
    checkout.exchangeRate = [this] { return _services.exchangeRateController().state(); };
    checkout.autoRounding = [this] { return _services.autoRoundingConfigController().state(); };
    checkout.printerSettings = [this] { return _services.printing().settings().load(); };
    checkout.printSale = [this](const QString& saleId, const SalePrintOptions& options) {
        return _services.printing().thermalPrinter().printSale(saleId, options);
    };
    checkout.currentUserId = [this] { return userId(); };
    checkout.deviceId = _deviceId;
    auto* page = new CheckoutScreen(checkout, _shift->id, *_activeTicketId);
    // While this pointer is set, showTickets makes no first ticket and showWaitingScans also
    // writes to the page.
    _checkout = page;
    _keys->routePaymentPage(page);
    // From the payment's Enter on, what a scanner types is the next customer's: it waits in the search
    // field and the till's scans for the ticket made after the sale, also when the sale is refused.
    connect(page, &CheckoutScreen::storingSale, this, [this] {
        // The till changes its state first; resolving then asks it again which ticket to show and
        // moves the screen accordingly. The refusal below follows the same two steps.
        _till.paymentConfirmed();
        resolveActiveTicket();
    });
    connect(page, &CheckoutScreen::saleRefused, this, [this] {
        _till.paymentRefused();
        resolveActiveTicket();
    });
    connect(page, &CheckoutScreen::finished, this, [this](const std::optional<CheckoutResult>& result) {
        // Cleared before anything else, because the calls below reach showTickets and
        // showWaitingScans, which must no longer count on the page that is closing.
        _checkout.clear();
        // The field takes the keys before the page goes: closing a page that holds the focus hands it on
        // as a Tab would, which selects what was typed ahead and lets the next key replace it.
        _search->setFocus(Qt::OtherFocusReason);
        if (!result) {
            _till.saleLeft();
            if (_till.stranded())
                SnackBar::showError(this, QStringLiteral("El cobro no se completó. Lo escaneado mientras se guardaba "
                                                         "espera a un ticket nuevo: pulsa F6 para abrirlo."));
            // While the page was open, an empty list did not lead to a new ticket. Going through
            // the held list again makes up for that.
            if (_ticketsLoaded)
                showTickets(_tickets);
            focusSearch();
            return;
        }
        // Stored before the footer is refreshed, so that if the watch has already delivered this
        // sale, the footer can add its change and the amount received.
        _lastCheckout = result;
        _till.saleStored();
        refreshFooter();
        focusSearch();
        // A result may already name the next ticket; only when it does not is one created here.
        if (result->nextTicketId.isEmpty())
            makeTicketForScans();
        else
            ticketMadeForScans(result->nextTicketId);
    });
    navigator->push(page);
}

// Creates the ticket that held scans are waiting for, after a sale or on F6. It does not use
// write(), because being signed out or failing must also mark the scans as stranded and tell the
// cashier how to go on.
void SalesScreen::makeTicketForScans()
{
    if (_makingTicketForScans)
        return;
    if (!canAct()) {
        strandScans(ticketFailure(QStringLiteral("no hay una sesión iniciada")));
        return;
    }
    // Pressing F6 again while the request runs must not create a second ticket. Both answers clear
    // the flag, so a failed attempt can be repeated.
    _makingTicketForScans = true;
    const QString deviceId = _deviceId;
    const QString user = userId();
    _services.db()
        .run([deviceId, user](Repositories& r) { return r.tickets().create(deviceId, user); })
        .then(this,
              [this](const Ticket& ticket) {
                  _makingTicketForScans = false;
                  ticketMadeForScans(ticket.id);
              })
        .orElse(this, [this](const KorvelError& error) {
            _makingTicketForScans = false;
            strandScans(ticketFailure(error.message()));
        });
}

void SalesScreen::ticketMadeForScans(const QString& ticketId)
{
    _till.made(ticketId);
    setActiveTicket(ticketId);
}

void SalesScreen::strandScans(const QString& message)
{
    // The till is marked first; resolveActiveTicket ends up in showWaitingScans, which shows the
    // warning label only if the till reports stranded scans.
    _till.ticketFailed();
    SnackBar::showError(this, message);
    resolveActiveTicket();
}

// Publishes the waiting texts in three places: the shared state, the payment page if one is open,
// and the label under the search field. For "111" and "222" the line reads "Esperan un ticket
// nuevo (F6): 111 · 222"; with nothing waiting it is empty.
void SalesScreen::showWaitingScans()
{
    const QStringList waiting = _till.waitingTexts();
    _services.activeTicket().setScansAwaitingTicket(waiting);
    const QString line = waiting.isEmpty()
        ? QString()
        : QStringLiteral("Esperan un ticket nuevo (F6): ") + waiting.join(QStringLiteral(" · "));
    if (_checkout)
        _checkout->showWaitingScans(line);
    // The screen's own label is reserved for scans that need the cashier to act. Scans merely
    // waiting for a ticket already on its way do not show it.
    if (!_till.stranded()) {
        _waitingScans->hide();
        return;
    }
    _waitingScans->setText(line.isEmpty() ? QStringLiteral("Sin ticket para vender: pulsa F6 para abrir uno nuevo.")
                                          : line);
    _waitingScans->show();
}

void SalesScreen::reprintLastSale()
{
    if (!_latestSale || !canAct())
        return;
    // Copied because a newer sale may replace _latestSale while this one prints, and the reprint
    // must be recorded for the one that was sent.
    const Sale sale = *_latestSale;
    SalePrintOptions options;
    options.reprint = true;
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, sale] {
        watcher->deleteLater();
        try {
            // The future is already finished, so this does not block; it is called because it
            // throws again the exception the printing ended with, which the handlers below turn
            // into an explanation.
            watcher->future().waitForFinished();
        } catch (const KorvelError& error) {
            TicketDialogs::explainReprintFailure(this, error.message(), [this] { focusSearch(); });
            return;
        } catch (const std::exception& error) {
            TicketDialogs::explainReprintFailure(this, QString::fromUtf8(error.what()), [this] { focusSearch(); });
            return;
        }
        // Recorded only after printing ended without an error, so a failed attempt leaves no
        // reprint behind. The confirmation in turn waits until the record is written.
        write([sale](Repositories& r) { r.sales().recordReprint(sale); },
              [this, sale] {
                  SnackBar::show(this,
                                 QStringLiteral("Ticket ") + sale.folio + QStringLiteral(" enviado a reimpresión."));
                  focusSearch();
              });
    });
    // Set after the signal is connected, so that a job which ends very quickly is still noticed.
    watcher->setFuture(_services.printing().thermalPrinter().printSale(sale.id, options));
}

void SalesScreen::openSalesHistory()
{
    if (RootNavigator* navigator = RootNavigator::of(this))
        navigator->push(new SalesHistoryScreen(_services));
}

void SalesScreen::openCashMovement(bool cashIn)
{
    if (!_shift || !canAct())
        return;
    QDialog* dialog = showCashMovementDialog(_services, this, _shift->id,
                                             cashIn ? QStringLiteral("cash_in") : QStringLiteral("cash_out"));
    connect(dialog, &QDialog::finished, this, [this] { focusSearch(); });
}

void SalesScreen::openRechargeMenu()
{
    // Writing the word is all it takes to open the menu, since rechargeMenuOpen reads it from the
    // field. This replaces whatever was typed there.
    setSearchText(RechargeWord);
    focusSearch();
}

void SalesScreen::moveRechargeSelection(int delta)
{
    const int count = int(_rechargePickView->amounts().size());
    if (count == 0)
        return;
    // Stops at both ends: with four amounts and the last one highlighted, down gives 4, clamped to
    // 3.
    _rechargePick = std::clamp(_rechargePick + delta, 0, count - 1);
    _rechargePickView->setHighlighted(_rechargePick);
}

void SalesScreen::addRecharge()
{
    const std::vector<RechargeAmount>& amounts = _rechargePickView->amounts();
    if (amounts.empty() || !_activeTicketId)
        return;
    // Clamped again because the list may have become shorter since the amount was highlighted: a
    // pick of 5 with three amounts left takes index 2. The amount is copied, so a later change of
    // the list cannot affect the sale being written.
    const RechargeAmount amount = amounts[size_t(std::clamp(_rechargePick, 0, int(amounts.size()) - 1))];
    const QString ticketId = *_activeTicketId;
    const QString deviceId = _deviceId;
    const QString user = userId();
    write([ticketId, amount, deviceId,
           user](Repositories& r) { return r.recharges().sell(ticketId, amount, deviceId, user); },
          [this](const RechargeSaleLines& lines) {
              clearSearch();
              // The sale returns more than one line; the credit line is the one left selected.
              selectLine(lines.credit.id);
              focusSearch();
          });
}

// Writing

bool SalesScreen::canAct() const
{
    return _services.currentUser().isAuthenticated();
}

QString SalesScreen::userId() const
{
    return _services.currentUser().currentUserId();
}

// A lack of stock is something the cashier can answer, so it is said on this screen, and the
// refused text is selected if the caller put it back in the field. Other errors go to the
// database's shared failure report, and selectRefused has no effect on them.
void SalesScreen::showFailure(const KorvelError& error, bool selectRefused)
{
    if (dynamic_cast<const InsufficientInventoryException*>(&error)) {
        SnackBar::showError(this, error.message());
        if (selectRefused)
            focusRefusedSearch();
        return;
    }
    _services.db().failures().report(error);
}

} // namespace korvel
