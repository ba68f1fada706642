#pragma once

#include "korvel_register_shared/key_run.h"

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
 * A scanner types a code as a run of keys ended by Enter and does not wait for what its keys open. A run is
 * a scan by its pace or by its length (KeyRun); the modifiers a scanner presses for a capital are no keys of
 * it. What a scan sends is a code and is matched as one only (lastEnterEndedScan()), and it starts a new
 * entry: only the keys of its own run, whatever the till's field held before them (entered()). A person's
 * keys stay where they were typed, in the text around them.
 *
 * A question put to the cashier opens a window of its own. The window system hands it the keyboard only
 * behind the keys already on their way to the till's window, and the toolkit drops those once the question
 * blocks that window: so a question shows only once the keys have rested (questionWaitMs()).
 *
 * So while a question that a scan put to the cashier is open, and on the payment page from F1/F2 until
 * it closes, a code's keys are the till's: they are typed into its search field, never into the question
 * or an amount. There a typed key is held back until the run it starts is told: a scan goes to the till;
 * a run ended by a pause, a command key or an Enter that makes no scan is the cashier's and goes where
 * the focus is.
 *
 * A scan once the payment page has closed without a sale goes to the ticket on screen: only what was
 * typed while the page was open waits for a new ticket (F6).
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
        /** Sent by a scanner: a code, matched as one only. */
        bool scanned = false;
    };

    /**
     * @p ready: called when a scan may go out now that a turn has ended. @p clock: the window's steady
     * clock in milliseconds, which the hold of a key is timed by.
     */
    explicit TillTicketController(std::function<void()> ready = {}, std::function<qint64()> clock = {});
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
    /** Scans wait for a ticket to be made for them (F6). */
    bool stranded() const { return _phase == Phase::Stranded || _phase == Phase::Left; }

    // The scans
    /** @p text left the till's field with Enter; @p scanned when a scanner sent it (see the class). */
    void enter(const QString& text, bool scanned = false);
    /** The next scan to send, when it may go now; its turn is running from here on. */
    std::optional<Scan> takeNext();
    /** Entered and waiting for a new ticket (the one made after a sale, or by F6), oldest first. */
    QStringList waitingTexts() const;
    /** The shift is over: the scans waiting for a new ticket are dropped, and the till sells on. */
    void dropWaiting();
    /** True while a scan is on its way, or waits for a ticket that is open or shown now. */
    bool busy() const;

    // The keys
    using KeyKind = KeyRun::Kind;
    /** Who takes a key press: the focused widget, the till's search field, or the next key decides. */
    enum class KeyTaker
    {
        Focus,
        Till,
        Held,
    };
    struct KeyDecision
    {
        /** Where the keys held back before this one go now, in order; none when none were held. */
        std::optional<KeyTaker> held;
        KeyTaker key = KeyTaker::Focus;
        /**
         * The key is a sign the cashier pressed: on the till the step of the selected line ("+" or "-"), never a
         * character typed into the till's field.
         */
        bool step = false;
    };
    static constexpr qint64 ScanGapMs = KeyRun::ScanGapMs;
    /** A run already the till's goes on across a longer gap: a busy machine delays a key now and then. */
    static constexpr qint64 TillRunGapMs = 2 * ScanGapMs;
    /** How long held keys wait for one right behind them, in milliseconds of the window's clock. */
    static constexpr qint64 HoldMs = ScanGapMs + 100;
    /**
     * A hold whose timer fired this much later than due saw a stalled thread, whose keys may still be
     * queued: it is looked at again HoldRecheckMs later, once they have arrived.
     */
    static constexpr qint64 HoldLateMs = 30;
    static constexpr qint64 HoldRecheckMs = 20;

    /**
     * A key press at @p atMs (any steady clock in milliseconds) of @p kind, pressed on the till itself
     * when @p onTill, else in a question or on the payment page; @p sign when it is a "+" or a "-".
     *
     * "+" and "-" are characters of codes too (Code 39, Code 128), but only inside a scanner's run: right behind
     * a key of a run begun by another key. A run begun by a sign is the cashier's, and so is a run of signs alone:
     * tapped at any pace or held down, each sign is a step (KeyDecision::step) and no key of a run, so the sign
     * after it starts no run either.
     */
    KeyDecision keyPressed(qint64 atMs, KeyKind kind, bool onTill, bool sign = false);
    /**
     * The hold's timer fired: where the keys held go now; none when none are held, or when the timer
     * came late and the hold goes on for holdDueInMs().
     */
    std::optional<KeyTaker> holdEnded();
    bool holding() const { return _held > 0; }
    /** The last key pressed was an Enter that ended a scanner's run: what it sends is a code. */
    bool lastEnterEndedScan() const { return _run.enterEndedScan(); }
    /**
     * The last key pressed was typed right behind another of the same run: a sign ("+", "-") there is a
     * character of the code under way, not the till's step.
     */
    bool lastKeyWentOnARun() const { return _run.keys() > 1; }
    /** When the hold's timer is to fire, in milliseconds from now. */
    qint64 holdDueInMs() const;
    /**
     * A question put to the cashier for a scan is open until the returned turn ends. From now on the keys
     * are guarded as the class says; its window shows when questionWaitMs() lets it.
     */
    std::shared_ptr<Turn> askCashier();
    bool asking() const { return _questions > 0; }
    /** The keys of a burst are the till's, whatever has the focus: see the class. */
    bool guardsKeys() const;

    /**
     * Keys rest this long, in milliseconds, before a question's window shows: as long as a code's keys may
     * be apart on a busy machine, so that no run is cut by a window taking the keyboard.
     */
    static constexpr qint64 QuestionRestMs = TillRunGapMs;
    /**
     * How long a question's window waits yet, in milliseconds; none when it may show now. Only the look of a
     * timer due at @p dueAt on the window's clock may show it: the keys already queued for the window are
     * taken before a timer fires, unless the thread stalled, which a timer HoldLateMs late or more shows.
     */
    std::optional<qint64> questionWaitMs(std::optional<qint64> dueAt = std::nullopt) const;
    /** The window's clock, in milliseconds. */
    qint64 clockMs() const { return _clock(); }
    /** Another steady clock for the window, in milliseconds (the default one when empty). */
    void setClock(std::function<qint64()> clock);

    // What the till's field sends
    /** The till's search field: its text, the cursor, and the part selected. */
    struct Field
    {
        QString text;
        qsizetype cursor = 0;
        qsizetype selectionStart = 0;
        /** 0 when nothing is selected. */
        qsizetype selectionLength = 0;
    };
    /** A typed key of the run under way is about to reach the till's field, which holds @p field. */
    void keyReachesTill(const Field& field);
    /**
     * What the Enter just pressed in the till's field sends, the field holding @p text: for a scan, the keys
     * of its run alone, behind a quantity and "*" left for it ("3*" and the code); else @p text as it is.
     */
    QString entered(const QString& text) const;

private:
    enum class Phase
    {
        Selling,
        AwaitingSale,
        /** The payment page is open again after a refusal. */
        Refused,
        AwaitingTicket,
        /** The ticket for the scans typed on the payment page could not be made: none takes scans. */
        Stranded,
        /** The page closed without a sale: what was typed on it waits for F6, later scans sell on. */
        Left,
    };

    struct Waiting
    {
        /** None: the scan goes to the next ticket that takes scans. */
        std::optional<QString> ticketId;
        QString text;
        /** Typed while no ticket took scans: it goes only to a ticket made after it. */
        bool forNewTicket = false;
        bool scanned = false;
    };

    /** Who takes a key press of @p kind at @p atMs: keyPressed() once a sign is told from a code's character. */
    KeyDecision take(qint64 atMs, KeyKind kind, bool onTill);
    /** A sign typed at @p atMs goes on a code's run under way (see keyPressed()). */
    bool signGoesOnACode(qint64 atMs) const;
    bool listed(const QString& ticketId) const;
    /** Where a scan entered now goes; none while it must wait for a ticket. */
    std::optional<QString> target() const;
    void turnEnded();
    /** A key is held back: the hold runs HoldMs from now. */
    void hold();
    /** The keys held so far go to @p taker; none when none were held. */
    std::optional<KeyTaker> release(KeyTaker taker);

    std::function<void()> _ready;
    std::function<qint64()> _clock;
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
    /** Who takes the keys of the run under way; none after a command key or while keys are held. */
    std::optional<KeyTaker> _burst;
    /** The run of keys under way, whoever takes them. */
    KeyRun _run;
    /** What the till's field held around the cursor when the run under way first reached it. */
    struct Around
    {
        QString before;
        QString after;
    };
    std::optional<Around> _runField;
    /** When the last key arrived, on the window's clock. */
    std::optional<qint64> _lastKeyArrivedAt;
    /** Keys held back in the run under way. */
    int _held = 0;
    /** When the hold's timer is due, on the window's clock. */
    qint64 _holdDueAt = 0;
};

} // namespace korvel
