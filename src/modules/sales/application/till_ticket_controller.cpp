#include "modules/sales/application/till_ticket_controller.h"

#include "modules/sales/application/quantity_prefix.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace korvel {

void TillTicketController::Turn::end()
{
    if (std::function<void()> ended = std::exchange(_ended, nullptr))
        ended();
}

namespace {

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TillTicketController::TillTicketController(std::function<void()> ready, std::function<qint64()> clock)
    : _ready(std::move(ready))
    , _clock(clock ? std::move(clock) : std::function<qint64()>(steadyMs))
{ }

TillTicketController::~TillTicketController() = default;

void TillTicketController::setOpenTickets(std::vector<QString> ids)
{
    _open = std::move(ids);
    // Once listed, a ticket made here is like any other: when it goes, the list decides again.
    if (_madeHere && listed(*_madeHere))
        _madeHere.reset();
}

void TillTicketController::choose(const QString& ticketId)
{
    if (_madeHere != ticketId)
        _madeHere.reset();
    _chosen = ticketId;
}

void TillTicketController::made(const QString& ticketId)
{
    _chosen = ticketId;
    _madeHere = listed(ticketId) ? std::nullopt : std::optional<QString>(ticketId);
    if (_phase == Phase::AwaitingTicket || stranded())
        _phase = Phase::Selling;
}

std::optional<QString> TillTicketController::shownTicket() const
{
    if (awaitingSaleTicket())
        return std::nullopt;
    if (_chosen && (_chosen == _madeHere || listed(*_chosen)))
        return _chosen;
    if (!_open.empty())
        return _open.front();
    return std::nullopt;
}

void TillTicketController::paymentConfirmed()
{
    _phase = Phase::AwaitingSale;
    // The keys right behind F1/F2 are the next customer's scans.
    _burst = KeyTaker::Till;
}

void TillTicketController::paymentRefused()
{
    if (_phase == Phase::AwaitingSale)
        _phase = Phase::Refused;
}

void TillTicketController::saleStored()
{
    _phase = Phase::AwaitingTicket;
}

void TillTicketController::saleLeft()
{
    if (_phase != Phase::AwaitingSale && _phase != Phase::Refused)
        return;
    const bool typedOn
        = std::any_of(_waiting.begin(), _waiting.end(), [](const Waiting& w) { return w.forNewTicket; });
    _phase = typedOn ? Phase::Left : Phase::Selling;
}

void TillTicketController::ticketFailed()
{
    _phase = Phase::Stranded;
}

bool TillTicketController::awaitingSaleTicket() const
{
    return _phase == Phase::AwaitingSale || _phase == Phase::AwaitingTicket;
}

void TillTicketController::enter(const QString& text, bool scanned)
{
    const std::optional<QString> ticketId = target();
    _waiting.push_back({ticketId, text, !ticketId && _phase != Phase::Selling, scanned});
}

std::optional<TillTicketController::Scan> TillTicketController::takeNext()
{
    if (_inFlight)
        return std::nullopt;
    // A scan waiting for a new ticket lets the scans behind it go to the ticket on screen meanwhile.
    const auto next = std::find_if(_waiting.begin(), _waiting.end(),
                                   [this](const Waiting& w) { return !w.forNewTicket || _phase == Phase::Selling; });
    if (next == _waiting.end())
        return std::nullopt;
    const std::optional<QString> ticketId = next->ticketId ? next->ticketId : target();
    if (!ticketId)
        return std::nullopt;
    Scan scan {*ticketId, next->text, nullptr, next->scanned};
    _waiting.erase(next);
    _inFlight = true;
    scan.turn = std::make_shared<Turn>([this, alive = std::weak_ptr<int>(_alive)] {
        if (!alive.expired())
            turnEnded();
    });
    return scan;
}

QStringList TillTicketController::waitingTexts() const
{
    QStringList texts;
    for (const Waiting& waiting : _waiting) {
        if (waiting.forNewTicket)
            texts << waiting.text;
    }
    return texts;
}

void TillTicketController::dropWaiting()
{
    std::erase_if(_waiting, [](const Waiting& w) { return w.forNewTicket; });
    if (stranded())
        _phase = Phase::Selling;
}

bool TillTicketController::busy() const
{
    return _inFlight
        || std::any_of(_waiting.begin(), _waiting.end(), [](const Waiting& w) { return !w.forNewTicket; });
}

TillTicketController::KeyDecision TillTicketController::keyPressed(qint64 atMs, KeyKind kind, bool onTill, bool sign)
{
    // A step is the cashier's command: it ends any run, as a command key does, and counts in none.
    const bool step = sign && !(kind == KeyKind::Typing && signGoesOnACode(atMs));
    KeyDecision decision = take(atMs, step ? KeyKind::Command : kind, onTill);
    decision.step = step;
    return decision;
}

bool TillTicketController::signGoesOnACode(qint64 atMs) const
{
    if (_run.keys() == 0)
        return false;
    const std::optional<qint64> gap = _run.gapTo(atMs);
    // A code already the till's goes on across a longer gap, as its other keys do.
    const bool tillsBurst = guardsKeys() && _burst == KeyTaker::Till;
    return gap && *gap <= (tillsBurst ? TillRunGapMs : ScanGapMs);
}

TillTicketController::KeyDecision TillTicketController::take(qint64 atMs, KeyKind kind, bool onTill)
{
    // No gap (a first key, or a clock that went back) counts as a pause.
    const std::optional<qint64> gap = _run.press(atMs, kind);
    const bool rightBehind = gap && *gap <= ScanGapMs;
    _lastKeyArrivedAt = _clock();
    if (kind == KeyKind::Command || (kind == KeyKind::Typing && _run.keys() == 1))
        _runField.reset();
    if (_phase == Phase::AwaitingSale) {
        // The page stores the sale and takes no key: what is typed meanwhile is the next customer's.
        _burst = KeyTaker::Till;
        return {release(KeyTaker::Till), KeyTaker::Till};
    }
    if (!guardsKeys()) {
        _burst = onTill ? KeyTaker::Till : KeyTaker::Focus;
        return {release(KeyTaker::Focus), KeyTaker::Focus};
    }
    if (kind == KeyKind::Command) {
        _burst.reset();
        return {release(KeyTaker::Focus), KeyTaker::Focus};
    }
    const bool burstGoesOn = _burst && gap && *gap <= (*_burst == KeyTaker::Till ? TillRunGapMs : ScanGapMs);
    if (kind == KeyKind::Modifier) {
        // Held back it would change nothing: the key it makes carries its character. After a pause it lets the
        // keys held go first, as any key would, so that a scan starting with a capital starts alone.
        if (burstGoesOn || (rightBehind && holding()))
            return {std::nullopt, KeyTaker::Focus};
        _burst.reset();
        return {release(KeyTaker::Focus), KeyTaker::Focus};
    }
    if (burstGoesOn)
        return {std::nullopt, *_burst};
    if (rightBehind && holding()) {
        if (kind != KeyKind::Enter) {
            ++_held;
            hold();
            return {std::nullopt, KeyTaker::Held};
        }
        // The run ends: a code's Enter, or a quick answer's.
        const KeyTaker taker = _run.enterEndedScan() ? KeyTaker::Till : KeyTaker::Focus;
        _burst = taker == KeyTaker::Till ? std::optional<KeyTaker>(taker) : std::nullopt;
        return {release(taker), taker};
    }
    // After a pause: a code's first key or the cashier's, as the run it starts will tell.
    const std::optional<KeyTaker> before = release(KeyTaker::Focus);
    _burst.reset();
    if (kind == KeyKind::Enter)
        return {before, KeyTaker::Focus};
    _held = 1;
    hold();
    return {before, KeyTaker::Held};
}

std::optional<TillTicketController::KeyTaker> TillTicketController::holdEnded()
{
    if (!holding())
        return std::nullopt;
    const qint64 now = _clock();
    if (now > _holdDueAt + HoldLateMs) {
        _holdDueAt = now + HoldRecheckMs;
        return std::nullopt;
    }
    return release(KeyTaker::Focus);
}

qint64 TillTicketController::holdDueInMs() const
{
    return std::max<qint64>(0, _holdDueAt - _clock());
}

void TillTicketController::hold()
{
    _holdDueAt = _clock() + HoldMs;
}

std::optional<TillTicketController::KeyTaker> TillTicketController::release(KeyTaker taker)
{
    if (std::exchange(_held, 0) == 0)
        return std::nullopt;
    return taker;
}

std::shared_ptr<TillTicketController::Turn> TillTicketController::askCashier()
{
    ++_questions;
    return std::make_shared<Turn>([this, alive = std::weak_ptr<int>(_alive)] {
        if (!alive.expired())
            --_questions;
    });
}

bool TillTicketController::guardsKeys() const
{
    return _questions > 0 || _phase == Phase::AwaitingSale || _phase == Phase::Refused;
}

std::optional<qint64> TillTicketController::questionWaitMs(std::optional<qint64> dueAt) const
{
    const qint64 now = _clock();
    const qint64 rest = _lastKeyArrivedAt ? std::max<qint64>(0, *_lastKeyArrivedAt + QuestionRestMs - now) : 0;
    if (!dueAt || now >= *dueAt + HoldLateMs)
        return std::max(rest, HoldRecheckMs);
    if (rest > 0)
        return rest;
    return std::nullopt;
}

void TillTicketController::setClock(std::function<qint64()> clock)
{
    _clock = clock ? std::move(clock) : std::function<qint64()>(steadyMs);
}

void TillTicketController::keyReachesTill(const Field& field)
{
    if (_runField)
        return;
    const bool selected = field.selectionLength > 0;
    const qsizetype from = selected ? field.selectionStart : field.cursor;
    const qsizetype to = selected ? field.selectionStart + field.selectionLength : field.cursor;
    _runField = Around {field.text.left(from), field.text.mid(to)};
}

QString TillTicketController::entered(const QString& text) const
{
    if (!_run.enterEndedScan() || !_runField)
        return text;
    const QString& before = _runField->before;
    const QString& after = _runField->after;
    // Text the field took otherwise meanwhile is no key's: the field is sent as it is.
    if (text.size() < before.size() + after.size() || !text.startsWith(before) || !text.endsWith(after))
        return text;
    const QString typed = text.mid(before.size(), text.size() - before.size() - after.size());
    // A quantity typed for the next code, with the cursor behind its "*", is that code's.
    if (after.isEmpty() && QuantityPrefix::isWaitingForCode(before))
        return before + typed;
    return typed;
}

bool TillTicketController::listed(const QString& ticketId) const
{
    return std::find(_open.begin(), _open.end(), ticketId) != _open.end();
}

std::optional<QString> TillTicketController::target() const
{
    if (_phase != Phase::Selling && _phase != Phase::Left)
        return std::nullopt;
    return shownTicket();
}

void TillTicketController::turnEnded()
{
    _inFlight = false;
    if (_ready)
        _ready();
}

} // namespace korvel
