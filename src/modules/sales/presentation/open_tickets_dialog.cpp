/*
 * Shows a live list of a device's open tickets and reports the id of the one picked. The
 * constructor builds three stacked pages (progress, message, list) and registers a watched query;
 * each result goes to show(), which refills the list or swaps in a message. The row number is the
 * only link between a list entry and its ticket, so _tickets and the list have to be filled in the
 * same order. showOpenTicketsSheet() folds the dialog's signals into a single callback that also
 * covers a cancelled dialog.
 */
#include "modules/sales/presentation/open_tickets_dialog.h"

#include "modules/sales/application/ticket_texts.h"
#include "repositories/repository_runner.h"
#include "repositories/ticket_repository.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

namespace korvel {

OpenTicketsDialog::OpenTicketsDialog(RepositoryRunner& db, const QString& deviceId,
                                     std::optional<QString> activeTicketId, QWidget* parent)
    : QDialog(parent)
    , _activeTicketId(std::move(activeTicketId))
{
    setObjectName(QStringLiteral("openTicketsDialog"));
    setWindowTitle(QStringLiteral("Tickets abiertos"));
    setModal(true);
    setMaximumSize(360, 420);
    setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    _pages = new QStackedWidget;
    auto* progress = new QProgressBar;
    // A range of 0 to 0 turns the bar into a busy indicator. It is the first page added, so it
    // stays visible until the watch delivers tickets or an error.
    progress->setRange(0, 0);
    progress->setFixedHeight(96);
    _message = new QLabel;
    _message->setAlignment(Qt::AlignCenter);
    _list = new QListWidget;
    _list->setObjectName(QStringLiteral("openTicketsList"));
    _pages->addWidget(progress);
    _pages->addWidget(_message);
    _pages->addWidget(_list);
    layout->addWidget(_pages);
    auto choose = [this](QListWidgetItem* item) {
        const int row = _list->row(item);
        // The row is checked against _tickets, since an empty result empties _tickets but leaves
        // the old entries in the hidden list.
        if (row < 0 || row >= int(_tickets.size()))
            return;
        // The id has to go out before accept(), because accept() emits finished, and that is when
        // showOpenTicketsSheet() reads the stored choice.
        Q_EMIT chosen(_tickets[size_t(row)].id);
        accept();
    };
    connect(_list, &QListWidget::itemActivated, this, choose);
    // Activation covers Enter; the click signal makes a single click enough where the platform
    // activates on a double click.
    connect(_list, &QListWidget::itemClicked, this, choose);
    db.watch<std::vector<Ticket>>(
        TicketRepository::watchedTables(), this,
        [deviceId](Repositories& r) { return r.tickets().watchOpen(deviceId); },
        [this](const std::vector<Ticket>& tickets) { show(tickets); },
        [this](const KorvelError& error) {
            _message->setText(QStringLiteral("Error: ") + error.message());
            _pages->setCurrentWidget(_message);
        });
}

void OpenTicketsDialog::show(const std::vector<Ticket>& tickets)
{
    _tickets = tickets;
    if (tickets.empty()) {
        _message->setText(QStringLiteral("No hay tickets abiertos."));
        _pages->setCurrentWidget(_message);
        return;
    }
    // The highlight follows the active ticket, or the first one, each time the list changes.
    int highlighted = 0;
    _list->clear();
    for (size_t i = 0; i < tickets.size(); ++i) {
        auto* item = new QListWidgetItem(TicketTexts::label(tickets[i]));
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        item->setTextAlignment(Qt::AlignCenter);
        _list->addItem(item);
        if (_activeTicketId && tickets[i].id == *_activeTicketId)
            highlighted = int(i);
    }
    // Setting the current row only moves the highlight and chooses nothing. If the active ticket
    // is third, highlighted is 2; if it is no longer in the list, it stays 0.
    _list->setCurrentRow(highlighted);
    _pages->setCurrentWidget(_list);
    _list->setFocus();
}

void showOpenTicketsSheet(QWidget* parent, RepositoryRunner& db, const QString& deviceId,
                          const std::optional<QString>& activeTicketId,
                          std::function<void(std::optional<QString>)> done)
{
    auto* dialog = new OpenTicketsDialog(db, deviceId, activeTicketId, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Both lambdas share this slot, which lives as long as either connection. It stays empty
    // unless chosen fires, so Esc hands nothing to done.
    auto choice = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &OpenTicketsDialog::chosen, dialog, [choice](const QString& id) { *choice = id; });
    QObject::connect(dialog, &QDialog::finished, dialog, [choice, done = std::move(done)](int) { done(*choice); });
    dialog->open();
}

} // namespace korvel
