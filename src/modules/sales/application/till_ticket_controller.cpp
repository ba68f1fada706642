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
}

void TillTicketController::saleStored()
{
    _phase = Phase::AwaitingTicket;
}

void TillTicketController::saleLeft()
{
    if (_phase != Phase::AwaitingSale)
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
