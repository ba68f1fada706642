/*
 * Rebuilds a row of pill buttons when a ticket, a label or the active ticket changes, and turns
 * clicks and long presses into signals with the ticket's id. A pill doesn't make its ticket
 * active: it emits chosen(), and the highlight moves with the next setTickets() call that names
 * another active ticket. The pills sit before a trailing stretch, which keeps them to the left.
 */
#include "modules/sales/presentation/ticket_strip.h"

#include "modules/sales/application/ticket_texts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

namespace korvel {

namespace {

constexpr int LongPressMs = 600;

/** A pill: a checkable button that tells a long press apart from a click. */
class TicketPill : public QPushButton
{
public:
    TicketPill(const QString& label, bool active, std::function<void()> onClick, std::function<void()> onLongPress)
    {
        setObjectName(QStringLiteral("ticketPill"));
        setCheckable(true);
        setChecked(active);
        setFocusPolicy(Qt::NoFocus);
        setMinimumWidth(96);
        setMaximumWidth(200);
        // The widest pill less its side padding leaves this room: 200 - 2 × 12 = 176. The tooltip
        // keeps the full label.
        setText(fontMetrics().elidedText(label, Qt::ElideRight, 176));
        setToolTip(label);
        setStyleSheet(QStringLiteral("QPushButton { border-radius: 14px; padding: 4px 12px; }"
                                     "QPushButton:checked { background: #1d4ed8; color: white; font-weight: 700; }"));
        setContextMenuPolicy(Qt::CustomContextMenu);
        _hold.setSingleShot(true);
        _hold.setInterval(LongPressMs);
        connect(&_hold, &QTimer::timeout, this, [this, onLongPress] {
            _longPressed = true;
            onLongPress();
        });
        connect(this, &QPushButton::pressed, this, [this] {
            // Cleared on each press, so a long press silences only the click of its own release.
            _longPressed = false;
            _hold.start();
        });
        connect(this, &QPushButton::released, this, [this] { _hold.stop(); });
        connect(this, &QPushButton::clicked, this, [this, active, onClick] {
            // A checkable button flips itself on a click; this puts back the state the pill was
            // built with.
            setChecked(active);
            // Letting go after the 600 ms still emits clicked, so without the flag a long press
            // would also choose the ticket.
            if (!_longPressed)
                onClick();
        });
        connect(this, &QWidget::customContextMenuRequested, this, [onLongPress] { onLongPress(); });
    }

private:
    QTimer _hold;
    bool _longPressed = false;
};

} // namespace

TicketStrip::TicketStrip(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ticketStrip"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(48);
    auto* content = new QWidget;
    _row = new QHBoxLayout(content);
    _row->setContentsMargins(0, 2, 0, 2);
    _row->addStretch(1);
    setWidget(content);
}

void TicketStrip::setTickets(const std::vector<Ticket>& tickets, const std::optional<QString>& activeTicketId)
{
    // The star isn't displayed; it makes a change of the active ticket count as a difference. An
    // equal list returns early and keeps its pills, with any press under way.
    std::vector<std::pair<QString, QString>> shown;
    for (const Ticket& ticket : tickets)
        shown.emplace_back(
            ticket.id, TicketTexts::label(ticket) + (activeTicketId == ticket.id ? QStringLiteral("*") : QString()));
    if (shown == _shown)
        return;
    _shown = std::move(shown);
    // Stops at one item because the last one is the stretch.
    while (_row->count() > 1) {
        QLayoutItem* item = _row->takeAt(0);
        delete item->widget();
        delete item;
    }
    int index = 0;
    for (const Ticket& ticket : tickets) {
        const QString id = ticket.id;
        auto* pill = new TicketPill(
            TicketTexts::label(ticket), activeTicketId == id, [this, id] { Q_EMIT chosen(id); },
            [this, id] { Q_EMIT actionsRequested(id); });
        _row->insertWidget(index++, pill);
    }
}

} // namespace korvel
