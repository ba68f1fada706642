#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

/**
 * The open ticket the selling screen shows: none at start. The selling screen reads and sets it; the
 * quotes screen sets it to the ticket it has just made from a quote. Also the codes the till holds for a
 * new ticket (F6), which closing the register drops: the closing names them first.
 */
class ActiveTicketState : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<QString>& ticketId() const { return _ticketId; }
    /** Emits changed() when the id differs from the current one. */
    void setTicketId(const std::optional<QString>& ticketId);

    const QStringList& scansAwaitingTicket() const { return _scansAwaitingTicket; }
    void setScansAwaitingTicket(const QStringList& texts) { _scansAwaitingTicket = texts; }

Q_SIGNALS:
    void changed(const std::optional<QString>& ticketId);

private:
    std::optional<QString> _ticketId;
    QStringList _scansAwaitingTicket;
};

} // namespace korvel
