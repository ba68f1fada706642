#pragma once

#include "database/tables/tickets_table.h"

#include <QScrollArea>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace korvel {

/**
 * One pill per open ticket of the device, oldest first, the active one highlighted. A click makes a
 * ticket active; a long press (or a right click) asks for its actions.
 */
class TicketStrip : public QScrollArea
{
    Q_OBJECT

public:
    explicit TicketStrip(QWidget* parent = nullptr);

    void setTickets(const std::vector<Ticket>& tickets, const std::optional<QString>& activeTicketId);

Q_SIGNALS:
    void chosen(const QString& ticketId);
    void actionsRequested(const QString& ticketId);

private:
    QHBoxLayout* _row = nullptr;
    std::vector<std::pair<QString, QString>> _shown;
};

} // namespace korvel
