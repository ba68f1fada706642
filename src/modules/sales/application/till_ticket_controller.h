#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvel {

/**
 * Which open ticket of the till each scan goes to, and when. Scans leave in the order they were
 * entered, one at a time: the next goes out only when the one before has been answered, including a
 * question it put to the cashier, so a ticket's lines follow the order of the scans.
 *
 * A scan entered while the till is selling belongs to the ticket the till is on at that moment. From
 * the payment's confirmation on, a scan belongs to no ticket open now: it waits for the ticket made
 * after the sale and goes there by that ticket's id, whatever the list of open tickets shows meanwhile
 * (a parked ticket is never a fallback). When that ticket cannot be made, or the page closes without a
 * sale, the till is stranded: the waiting scans stay, and so does every later one, until the cashier
 * has a new ticket made for them.
 *
 * A scanner types a code as a burst of keys a few milliseconds apart, Enter included, and does not wait
 * for what its keys open. So while a question that a scan put to the cashier is open, and on the payment
 * page from F1/F2 until it closes, the keys of a burst are the till's: they are typed into its search
 * field, never into the question or an amount. A key typed after a pause is held back for a moment: a
 * key right behind it makes both a scan's, none makes it the cashier's, and it goes where the focus is.
 */
class TillTicketController
{
public:
    /**
     * Ends a scan's turn (or a question to the cashier): at the latest when the last copy goes, or at
     * once with end().
     */
    class Turn
    {
    public:
        explicit Turn(std::function<void()> ended)
            : _ended(std::move(ended))
        { }
        ~Turn() { end(); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        void end();

    private:
        std::function<void()> _ended;
    };

    /** A scan on its way to a ticket. The next scan waits until its turn has ended. */
    struct Scan
    {
        QString ticketId;
        QString text;
        std::shared_ptr<Turn> turn;
    };

    /** @p ready: called when a scan may go out now that a turn has ended. */
    explicit TillTicketController(std::function<void()> ready = {});
    ~TillTicketController();
    TillTicketController(const TillTicketController&) = delete;
    TillTicketController& operator=(const TillTicketController&) = delete;

    // The tickets
    /** The device's open tickets as last listed, oldest first. */
    void setOpenTickets(std::vector<QString> ids);
    /** The cashier (or another screen) asked for this ticket. */
    void choose(const QString& ticketId);
    /** This till has just made the ticket: it is chosen, and waiting scans go there even before it is listed. */
    void made(const QString& ticketId);
    /**
     * The ticket to show: the chosen one while it is listed (or just made here), else the oldest open
     * one; none while the sale's ticket is awaited.
     */
    std::optional<QString> shownTicket() const;

    // The sale
    /** F1 or F2 on the payment page: from now on scans wait for the ticket made after the sale. */
    void paymentConfirmed();
    /** The sale is stored: its next ticket is being made. */
    void saleStored();
    /** The payment page closed without a sale. */
    void saleLeft();
    /** The payment page refused the sale and stays open: the scans typed since wait on. */
    void paymentRefused();
    /** The ticket for the scans after the sale could not be made. */
    void ticketFailed();
    /** Between the payment's confirmation and the ticket made after it. */
    bool awaitingSaleTicket() const;
    /** No ticket takes the scans until one is made for them. */
    bool stranded() const { return _phase == Phase::Stranded; }

    // The scans
    void enter(const QString& text);
    /** The next scan to send, when it may go now; its turn is running from here on. */
    std::optional<Scan> takeNext();
    /** Entered and not sent yet, oldest first. */
    QStringList waitingTexts() const;
    /** True while a scan waits or is on its way. */
    bool busy() const { return _inFlight || !_waiting.empty(); }

    // The keys
    /** Typing: text, Enter or Backspace; a command: a function key, Escape, Tab, an arrow, a key held down. */
    enum class KeyKind
    {
        Typing,
        Command,
    };
    /** Who takes a key press: the focused widget, the till's search field, or the next key decides. */
    enum class KeyTaker
    {
        Focus,
        Till,
        Held,
    };
    struct KeyDecision
    {
        /** Where the key held back before this one goes now; none when none was held. */
        std::optional<KeyTaker> held;
        KeyTaker key = KeyTaker::Focus;
    };
    /** Keys at most this far apart, in milliseconds, come from a scanner: no hand types that fast. */
    static constexpr qint64 ScannerGapMs = 50;
    /** How long a held key waits for one right behind it, in milliseconds. */
    static constexpr int HoldMs = 100;

    /**
     * A key press at @p atMs (any steady clock in milliseconds) of @p kind, pressed on the till itself
     * when @p onTill, else in a question or on the payment page.
     */
    KeyDecision keyPressed(qint64 atMs, KeyKind kind, bool onTill);
    /** No key came right behind the held one: where it goes now; none when none is held. */
    std::optional<KeyTaker> holdEnded();
    /** A question put to the cashier for a scan is open until the returned turn ends. */
    std::shared_ptr<Turn> askCashier();
    bool asking() const { return _questions > 0; }
    /** The keys of a burst are the till's, whatever has the focus: see the class. */
    bool guardsKeys() const;

private:
    enum class Phase
    {
        Selling,
        AwaitingSale,
        /** The payment page is open again after a refusal. */
        Refused,
        AwaitingTicket,
        Stranded,
    };

    struct Waiting
    {
        /** None: the scan goes to the next ticket that takes scans. */
        std::optional<QString> ticketId;
        QString text;
    };

    bool listed(const QString& ticketId) const;
    /** Where a scan entered now goes; none while it must wait for a ticket. */
    std::optional<QString> target() const;
    void turnEnded();

    std::function<void()> _ready;
    /** Lives as long as the controller, so a turn outliving it calls nothing. */
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    Phase _phase = Phase::Selling;
    std::vector<QString> _open;
    std::optional<QString> _chosen;
    /** A ticket made here that the list may not show yet. */
    std::optional<QString> _madeHere;
    std::deque<Waiting> _waiting;
    bool _inFlight = false;

    int _questions = 0;
    std::optional<qint64> _lastKeyAt;
    /** Who took the keys of the burst under way; none after a command key or while a key is held. */
    std::optional<KeyTaker> _burst;
    bool _holding = false;
};

} // namespace korvel
