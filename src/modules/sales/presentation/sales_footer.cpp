/*
 * Shows the ticket's article count and total, the latest payment and four buttons whose clicks are
 * passed on as signals. It keeps no sale state: show() overwrites the texts and enabled flags from
 * its arguments, and the constructor calls it once with zeros, so the footer starts with deleting
 * and charging disabled. resizeEvent turns the two nested box layouts together as the width
 * crosses the limit.
 */
#include "modules/sales/presentation/sales_footer.h"

#include "korvel_register_shared/money.h"
#include "shared/widgets/notice_placement.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>

namespace korvel {

namespace {

constexpr int OneRowFromWidth = 950;

} // namespace

SalesFooter::SalesFooter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesFooter"));
    // The total and the buttons to charge stay in view under any notice.
    NoticePlacement::keepInView(this);
    _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _layout->setContentsMargins(0, 6, 0, 0);
    auto* texts = new QVBoxLayout;
    _total = new QLabel;
    _total->setObjectName(QStringLiteral("footerTotalLabel"));
    _total->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    _lastPayment = new QLabel;
    _lastPayment->setObjectName(QStringLiteral("footerLastPaymentLabel"));
    _lastPayment->setStyleSheet(QStringLiteral("color: #64748b;"));
    texts->addWidget(_total);
    texts->addWidget(_lastPayment);
    _layout->addLayout(texts, 1);
    _buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    // A signal is a member function, so its pointer can be the target of connect and no slot is
    // needed in between. The returned button is kept only for the two that show() enables or
    // disables.
    auto add = [this](const QString& text, const QString& name, void (SalesFooter::*signal)()) {
        auto* button = new QPushButton(text);
        button->setObjectName(name);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        button->setMinimumHeight(40);
        connect(button, &QPushButton::clicked, this, signal);
        _buttons->addWidget(button);
        return button;
    };
    _delete = add(QStringLiteral("Eliminar ticket"), QStringLiteral("deleteTicketButton"),
                  &SalesFooter::deleteTicketClicked);
    add(QStringLiteral("Tickets (F3)"), QStringLiteral("salesHistoryButton"), &SalesFooter::historyClicked);
    add(QStringLiteral("Reimprimir (F2)"), QStringLiteral("reprintButton"), &SalesFooter::reprintClicked);
    _checkout = add(QStringLiteral("Cobrar (F12)"), QStringLiteral("checkoutButton"), &SalesFooter::checkoutClicked);
    _checkout->setStyleSheet(QStringLiteral("QPushButton:enabled { background: #15803d; color: white; "
                                            "font-weight: 700; padding: 0 18px; }"));
    _layout->addLayout(_buttons);
    show(0, 0, QString(), false, false);
}

// Hides QWidget::show() for callers that hold a SalesFooter; this one changes contents, not the
// visibility of the footer itself.
void SalesFooter::show(int articles, qint64 totalCents, const QString& lastPayment, bool ticketLoaded, bool hasLines)
{
    // A negative total reads as zero: -150 cents is shown like 0.
    _total->setText(QStringLiteral("%1 art. · Total: ").arg(articles) + Money::format(std::max<qint64>(totalCents, 0)));
    _lastPayment->setText(lastPayment);
    _lastPayment->setVisible(!lastPayment.isEmpty());
    _delete->setEnabled(ticketLoaded);
    _checkout->setEnabled(hasLines);
}

void SalesFooter::resizeEvent(QResizeEvent* event)
{
    // The footer's own width counts, not the window's: 950 gives one row, 949 a column.
    const bool oneRow = event->size().width() >= OneRowFromWidth;
    _layout->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _buttons->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    QWidget::resizeEvent(event);
}

} // namespace korvel
