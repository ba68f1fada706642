#include "modules/sales/application/till_ticket_controller.h"

#include <algorithm>
#include <utility>

namespace korvel {

void TillTicketController::Turn::end()
{
    if (std::function<void()> ended = std::exchange(_ended, nullptr))
        ended();
}

TillTicketController::TillTicketController(std::function<void()> ready)
    : _ready(std::move(ready))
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
    if (_phase == Phase::AwaitingTicket || _phase == Phase::Stranded)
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
    const bool typedOn = std::any_of(_waiting.begin(), _waiting.end(), [](const Waiting& w) { return !w.ticketId; });
    _phase = typedOn ? Phase::Stranded : Phase::Selling;
}

void TillTicketController::ticketFailed()
{
    _phase = Phase::Stranded;
}

bool TillTicketController::awaitingSaleTicket() const
{
    return _phase == Phase::AwaitingSale || _phase == Phase::AwaitingTicket;
}

void TillTicketController::enter(const QString& text)
{
    _waiting.push_back({target(), text});
}

std::optional<TillTicketController::Scan> TillTicketController::takeNext()
{
    if (_inFlight || _waiting.empty())
        return std::nullopt;
    const Waiting& head = _waiting.front();
    const std::optional<QString> ticketId = head.ticketId ? head.ticketId : target();
    if (!ticketId)
        return std::nullopt;
    Scan scan {*ticketId, head.text, nullptr};
    _waiting.pop_front();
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
    for (const Waiting& waiting : _waiting)
        texts << waiting.text;
    return texts;
}

TillTicketController::KeyDecision TillTicketController::keyPressed(qint64 atMs, KeyKind kind, bool onTill)
{
    const bool rightBehind = _lastKeyAt && atMs >= *_lastKeyAt && atMs - *_lastKeyAt <= ScannerGapMs;
    _lastKeyAt = atMs;
    const bool wasHolding = std::exchange(_holding, false);
    const auto held
        = [wasHolding](KeyTaker taker) { return wasHolding ? std::optional<KeyTaker>(taker) : std::nullopt; };
    if (_phase == Phase::AwaitingSale) {
        // The page stores the sale and takes no key: what is typed meanwhile is the next customer's.
        _burst = KeyTaker::Till;
        return {held(KeyTaker::Till), KeyTaker::Till};
    }
    if (!guardsKeys()) {
        _burst = onTill ? KeyTaker::Till : KeyTaker::Focus;
        return {held(KeyTaker::Focus), KeyTaker::Focus};
    }
    if (kind == KeyKind::Command) {
        _burst.reset();
        return {held(KeyTaker::Focus), KeyTaker::Focus};
    }
    if (rightBehind && wasHolding) {
        _burst = KeyTaker::Till;
        return {KeyTaker::Till, KeyTaker::Till};
    }
    if (rightBehind && _burst)
        return {std::nullopt, *_burst};
    // After a pause: a scanner's first key or the cashier's, as the next key will tell.
    _holding = true;
    _burst.reset();
    return {held(KeyTaker::Focus), KeyTaker::Held};
}

std::optional<TillTicketController::KeyTaker> TillTicketController::holdEnded()
{
    if (!std::exchange(_holding, false))
        return std::nullopt;
    _burst = KeyTaker::Focus;
    return KeyTaker::Focus;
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

bool TillTicketController::listed(const QString& ticketId) const
{
    return std::find(_open.begin(), _open.end(), ticketId) != _open.end();
}

std::optional<QString> TillTicketController::target() const
{
    if (_phase != Phase::Selling)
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
