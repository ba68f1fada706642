#pragma once

#include "database/tables/cash_registers_table.h"
#include "database/tables/products_table.h"
#include "database/tables/sales_table.h"
#include "database/tables/ticket_items_table.h"
#include "database/tables/tickets_table.h"
#include "modules/checkout/presentation/checkout_result.h"
#include "modules/sales/application/sales_key.h"
#include "modules/sales/application/ticket_additions.h"
#include "modules/sales/application/till_ticket_controller.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace korvel {

class AppServices;
class CheckoutScreen;
class KorvelError;
struct ProductMatch;
class ProductSearchResults;
class RechargeQuickPick;
class SalesActionBar;
class SalesFooter;
class TicketItemsModel;
class TicketStrip;
class TillKeyRouter;
struct QuantityPrefix;
template <typename Result> class PausedSearch;
template <typename Result> class WatchQuery;

/**
 * The "Ventas" tab: the cashier fills the device's open ticket from the keyboard (scanner, codes, names,
 * quantity prefixes, function keys) and sends it to checkout. The screen keeps no cart: every change goes
 * through the ticket repository and everything shown follows the watched rows. Without an open shift on
 * this device it shows one sentence and nothing else.
 *
 * Every key of the screen's key map is handled before the focused widget sees it, so a handled key
 * never reaches the search field. The search field keeps the focus whenever the screen is on top. Which
 * ticket each scan reaches, and which keys are a scanner's while a question or the payment page is open,
 * is the TillTicketController's decision; the TillKeyRouter hands the keys on. The screen writes only
 * once a user has signed in, and writes as that user.
 */
class SalesScreen : public QWidget
{
    Q_OBJECT

public:
    SalesScreen(AppServices& services, std::function<void()> openManagement, QWidget* parent = nullptr);
    ~SalesScreen() override;

    /**
     * The ticket shown: the one last chosen while it is open (or just made here), else the device's
     * oldest; none while the ticket made after a sale is awaited.
     */
    const std::optional<QString>& activeTicketId() const { return _activeTicketId; }
    const std::optional<QString>& selectedLineId() const { return _selectedLineId; }
    /** The rows the line list shows now. */
    int shownLineCount() const;
    /**
     * The window's steady clock in milliseconds, by which the till times the keys it holds back and the
     * questions it opens (the default one when empty): tests move their own.
     */
    void setWindowClock(std::function<qint64()> clock);

Q_SIGNALS:
    /** The line list has just been updated to the ticket's current lines. */
    void linesShown(int count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    /** The active ticket as one watch reads it: the row, its lines and the units of their products. */
    struct TicketView
    {
        QString ticketId;
        std::optional<Ticket> ticket;
        std::vector<TicketItem> lines;
        QHash<QString, QString> units;
        bool loaded = false;
    };

    // Building and watching
    QWidget* buildWorkspace();
    void watchShift();
    void showShift(const std::optional<CashRegister>& shift);
    void showTickets(const std::vector<Ticket>& tickets);
    void resolveActiveTicket();
    void showTicketView(const TicketView& view);
    void refreshLines();
    void refreshFooter();
    void refreshModules();
    static TicketView readTicketView(Repositories& r, const QString& ticketId);

    // Keys
    bool handleKey(SalesKey key);
    /**
     * "*": a quantity prefix while the search field holds text (and has the focus, unless @p intoField),
     * else bulk entry of the selected line.
     */
    void typeAsterisk(bool intoField = false);
    void focusSearch();
    /** After a refused addition: the search text stays, selected, with the focus. */
    void focusRefusedSearch();

    // Search field
    void onSearchEdited(const QString& text);
    void setSearchText(const QString& text);
    void clearSearch();
    void showSearchArea();
    void onSearchResults(const std::vector<ProductMatch>& matches);
    bool rechargeMenuOpen() const;

    // Adding products
    /** Enter in the search field: the text leaves the field at once and goes to the till's scans. */
    void addTopMatch();
    /** Sends the scans that may go now, in the order they came, each to its own ticket. */
    void releaseScans();
    void submitScan(const TillTicketController::Scan& scan);
    /** Puts a scan that was not added back in the field, unless the cashier already typed on. */
    bool restoreScan(const QString& text);
    /**
     * No product has @p text as code (or, unless @p scanned, as name): said in sight, and the text stays
     * selected in the field.
     */
    void refuseUnknown(const QString& text, bool scanned);
    void addWithPrefix(const QuantityPrefix& prefix, const TillTicketController::Scan& scan);
    void addPrefixedQuantity(const QString& ticketId, const Product& product, double quantity,
                             std::optional<double> step);
    void addChosen(const Product& product);
    /**
     * @p scan: the scan this answers (its text already left the field); its turn ends once the product
     * is on the ticket or the cashier has answered the question it asks.
     */
    void continueAddition(const QString& ticketId, const TicketAdditions::Outcome& outcome,
                          const std::optional<TillTicketController::Scan>& scan = {});
    /** Selects the added line; the field is cleared unless the line came from a scan (already cleared). */
    void lineAdded(const TicketItem& line, bool fromScan = false);

    // Lines
    std::optional<TicketItem> targetLine() const;
    std::optional<TicketItem> selectedLine() const;
    void selectLine(const std::optional<QString>& lineId);
    void removeSelected();
    void confirmRemove(const TicketItem& line);
    void moveSelected(int delta);
    void bumpSelected(int delta);
    void stepTicketQuantity(const QString& lineId, int steps);
    void openBulkEntry();
    void applyPromotion();

    // Tickets and neighbours
    void setActiveTicket(const QString& ticketId);
    void openTicketsSheet();
    void newTicket();
    void openTicketActions(const QString& ticketId);
    void deleteActiveTicket();
    void pickClient();
    void openCheckout();
    /** After a sale, or on F6 while scans are stranded: the ticket that takes the scans typed since. */
    void makeTicketForScans();
    /** @p ticketId (made with the sale, or after it) becomes the till's ticket and takes those scans. */
    void ticketMadeForScans(const QString& ticketId);
    /** No ticket takes the scans: they wait, in sight, and the cashier reads @p message. */
    void strandScans(const QString& message);
    /** Names the scans that wait for a ticket: on the till when stranded, on the payment page while open. */
    void showWaitingScans();
    void reprintLastSale();
    /** F3 and "Tickets (F3)": the sales history page. */
    void openSalesHistory();
    /** F7/F8 and "Entrada"/"Salida": the cash movement dialog of the open shift. */
    void openCashMovement(bool cashIn);
    void openRechargeMenu();
    void moveRechargeSelection(int delta);
    void addRecharge();

    // Writing
    bool canAct() const;
    QString userId() const;
    /**
     * A stock refusal becomes a snack bar (with the field's text selected when @p selectRefused); any
     * other failure goes to the application's sink.
     */
    void showFailure(const KorvelError& error, bool selectRefused = true);
    template <typename Fn, typename OnValue> void write(Fn fn, OnValue onValue);

    AppServices& _services;
    std::function<void()> _openManagement;
    QString _deviceId;

    std::optional<CashRegister> _shift;
    std::vector<Ticket> _tickets;
    bool _ticketsLoaded = false;
    bool _creatingFirstTicket = false;
    bool _makingTicketForScans = false;
    /** Which ticket each scan goes to, and when. */
    TillTicketController _till;
    TillKeyRouter* _keys = nullptr;
    /**
     * The payment page while open. Meanwhile the sold ticket's deletion must not make a first ticket:
     * the page's result makes the new one, and both together would leave two empty tickets.
     */
    QPointer<CheckoutScreen> _checkout;
    std::optional<QString> _activeTicketId;
    TicketView _view;
    std::optional<QString> _selectedLineId;
    std::optional<Sale> _latestSale;
    std::optional<CheckoutResult> _lastCheckout;
    QString _searchText;
    QString _resultsText;
    int _rechargePick = 0;

    QStackedWidget* _pages = nullptr;
    QLabel* _message = nullptr;
    QWidget* _workspace = nullptr;
    SalesActionBar* _actionBar = nullptr;
    TicketStrip* _strip = nullptr;
    QLineEdit* _search = nullptr;
    QLabel* _waitingScans = nullptr;
    QStackedWidget* _searchArea = nullptr;
    ProductSearchResults* _searchResults = nullptr;
    RechargeQuickPick* _rechargePickView = nullptr;
    QStackedWidget* _linesArea = nullptr;
    QLabel* _linesMessage = nullptr;
    QListView* _linesView = nullptr;
    TicketItemsModel* _model = nullptr;
    SalesFooter* _footer = nullptr;
    PausedSearch<std::vector<ProductMatch>>* _productSearch = nullptr;
    WatchQuery<std::vector<Ticket>>* _ticketsWatch = nullptr;
    WatchQuery<TicketView>* _ticketWatch = nullptr;
};

} // namespace korvel
