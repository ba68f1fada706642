#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace korvel {

/**
 * The open ticket the selling screen shows: none at start. The selling screen reads and sets it; the
 * quotes screen sets it to the ticket it has just made from a quote.
 */
class ActiveTicketState : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<QString>& ticketId() const { return _ticketId; }
    /** Emits changed() when the id differs from the current one. */
    void setTicketId(const std::optional<QString>& ticketId);

Q_SIGNALS:
    void changed(const std::optional<QString>& ticketId);

private:
    std::optional<QString> _ticketId;
};

} // namespace korvel
