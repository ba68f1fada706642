#pragma once

#include "database/tables/tickets_table.h"

#include <QDialog>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QStackedWidget;

namespace korvel {

class RepositoryRunner;

/**
 * The chooser of the device's open tickets (F5): one row per ticket, oldest first, the active one
 * highlighted; arrows move the highlight, Enter or a click chooses. Follows the open tickets live.
 */
class OpenTicketsDialog : public QDialog
{
    Q_OBJECT

public:
    OpenTicketsDialog(RepositoryRunner& db, const QString& deviceId, std::optional<QString> activeTicketId,
                      QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen(const QString& ticketId);

private:
    void show(const std::vector<Ticket>& tickets);

    std::optional<QString> _activeTicketId;
    std::vector<Ticket> _tickets;
    QStackedWidget* _pages = nullptr;
    QLabel* _message = nullptr;
    QListWidget* _list = nullptr;
};

/** Opens the chooser without blocking; @p done gets the chosen ticket id, or nothing. */
void showOpenTicketsSheet(QWidget* parent, RepositoryRunner& db, const QString& deviceId,
                          const std::optional<QString>& activeTicketId,
                          std::function<void(std::optional<QString>)> done);

} // namespace korvel
