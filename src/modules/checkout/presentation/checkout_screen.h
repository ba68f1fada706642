#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/memberships_table.h"
#include "database/tables/ticket_items_table.h"
#include "database/tables/tickets_table.h"
#include "korvel_register_shared/exchange_rate.h"
#include "korvel_register_shared/pricing_rules.h"
#include "korvel_register_shared/printer_settings.h"
#include "modules/checkout/presentation/checkout_result.h"
#include "repositories/thermal_printer_repository.h"

#include <QFuture>
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace korvel {

class RepositoryRunner;
class ShortcutRegistry;

/** What the checkout reads and calls besides the database; the application wires them to its services. */
struct CheckoutServices
{
    RepositoryRunner* db = nullptr;
    /** Where the page binds its keys, which win over the main window's while the page is on top. */
    ShortcutRegistry* shortcuts = nullptr;
    /** Pesos per dollar, when a rate is set. */
    std::function<std::optional<double>()> exchangeRate;
    std::function<AutoRoundingConfig()> autoRounding;
    std::function<PrinterSettings()> printerSettings;
    std::function<QFuture<void>(const QString& saleId, const SalePrintOptions& options)> printSale;
    std::function<QString()> currentUserId;
    QString deviceId;
};

/**
 * The page on which the cashier takes payment for one open ticket, entirely by keyboard: F1 stores the
 * sale and prints its ticket (when printing is enabled), F2 stores it without ticket, Esc leaves, Left and
 * Right change the payment type. The sale is stored once, before any print, and the page then emits
 * finished() once and closes at once: the ticket prints meanwhile and its outcome shows later as a
 * notice in the window (a failure undoes nothing).
 *
 * Its keys pass the till's routing first: from F1/F2 on, what a scanner types is the next customer's
 * (see TillTicketController), and the page names in showWaitingScans() what waits for a ticket.
 */
class CheckoutScreen : public QWidget
{
    Q_OBJECT

public:
    CheckoutScreen(CheckoutServices services, QString registerId, QString ticketId, QWidget* parent = nullptr);
    ~CheckoutScreen() override;

    /** The payment types in the order they are offered and cycled. */
    static const QStringList& paymentTypes();

    QString selectedType() const { return _selectedType; }
    QStringList offeredTypes() const;
    /** The amount to charge as last computed, in cents. */
    qint64 amountToCharge() const { return _amountToCharge; }
    /** The refusal of a payment when there is nothing to charge. */
    static QString zeroTotalMessage();
    /** Shows @p line (the scans waiting for a ticket) under the payment; an empty text hides it. */
    void showWaitingScans(const QString& line);

Q_SIGNALS:
    /** The sale stored (with its result) or nothing when the cashier left with Esc. */
    void finished(const std::optional<korvel::CheckoutResult>& result);
    /** F1 or F2 was accepted: the sale is being stored. */
    void storingSale();
    /** The sale was refused before it was stored; the page stays open. */
    void saleRefused();

protected:
    /** Closed from outside (the navigator's Escape, a back button): leaves as Esc does, never while storing. */
    void closeEvent(QCloseEvent* event) override;

private:
    /** The live ticket as its watch gives it. */
    struct Snapshot
    {
        std::optional<Ticket> ticket;
        std::vector<TicketItem> items;
        std::optional<Client> client;
        std::vector<Membership> memberships;
        bool loaded = false;
    };

    QWidget* buildTypeRow();
    QWidget* buildForms();
    QWidget* buildButtons();
    QLineEdit* addInput(QWidget* form, const QString& objectName, const QString& label);
    /**
     * addInput() for an amount: under it, a line ("<objectName>Error") that says as it is typed why the text
     * cannot be read as one (EntryBounds::amountRefusal), as every money field does.
     */
    QLineEdit* addAmountInput(QWidget* form, const QString& objectName, const QString& label);
    QLabel* addLine(QWidget* form, const QString& objectName);
    void watchTicket();
    void refresh();
    /** The refusal of the first of @p inputs whose text cannot be read as an amount; empty otherwise. */
    QString refusedAmountIn(const QStringList& inputs) const;
    void rebuildTypeButtons();
    void selectType(const QString& type);
    void step(int delta);
    void focusMainInput();
    void recoverFocus(QWidget* now);
    void bindKeys();
    /** Left or Right: steps on key-down only; a held arrow's repeats reach the input as usual. */
    bool stepOnKeyDown(int delta);
    bool isValid() const;
    /** F1 and F2 may store the sale: the form is valid and no refusal stands. */
    bool isReady() const;
    /** The payment's inputs or type changed: a refusal that was not about the ticket's lines goes. */
    void paymentChanged();
    /** The rate in use, in thousandths: what the page shows is what the sale stores. */
    std::optional<ExchangeRate> rate() const;
    std::optional<qint64> pesosOf(std::optional<qint64> usdCents) const;
    void confirm(bool withTicket);
    void afterStored(const Sale& sale, bool withTicket, const CheckoutResult& result);
    /** The sale was refused (nothing stored): its reason stands on the page. */
    void showRefusal(const KorvelError& error);
    /** Prints the stored sale's ticket when printing is on; the outcome is a notice in the window. */
    void printTicket(const Sale& sale, const CheckoutResult& result);
    void finish(const std::optional<CheckoutResult>& result);
    void setBusy(bool busy);

    CheckoutServices _services;
    QString _registerId;
    QString _ticketId;
    Snapshot _snapshot;
    QString _selectedType = QStringLiteral("cash");
    QStringList _offered;
    qint64 _amountToCharge = 0;
    qint64 _discountForCheckout = 0;
    qint64 _membershipDiscount = 0;
    bool _busy = false;
    bool _closed = false;
    /**
     * Why the last payment was refused, shown under the amount until what caused it changes: the ticket's
     * lines for a stock refusal (they were _refusedLines), else anything the cashier changes on the page.
     */
    struct Refusal
    {
        QString reason;
        bool byLines = false;
        std::vector<TicketItem> refusedLines;
    };
    std::optional<Refusal> _refusal;
    /** The application's focus watch, cut before the screen's parts go. */
    QMetaObject::Connection _focusWatch;

    QLabel* _membershipLine = nullptr;
    QLabel* _totalLine = nullptr;
    QLabel* _refusalLine = nullptr;
    QScrollArea* _typeScroll = nullptr;
    QHBoxLayout* _typeRow = nullptr;
    QButtonGroup* _typeButtons = nullptr;
    QStackedWidget* _forms = nullptr;
    QHash<QString, int> _formIndex;
    QHash<QString, QLineEdit*> _inputs;
    QHash<QString, QLabel*> _lines;
    QWidget* _buttons = nullptr;
    QPushButton* _withoutTicket = nullptr;
    QPushButton* _withTicket = nullptr;
    QProgressBar* _progress = nullptr;
    QLabel* _waitingScans = nullptr;
};

} // namespace korvel
