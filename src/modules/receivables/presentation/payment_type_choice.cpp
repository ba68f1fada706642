/*
 * Offers three checkable buttons as one choice and keeps the keyboard focus in step with it. An
 * exclusive button group holds the state; each button carries its payment type as a property,
 * which paymentType() and segment() read back. Arrow keys are caught by an event filter and go to
 * step(), while clicks go straight to the group; both end in buttonToggled, which updates the Tab
 * order.
 */
#include "modules/receivables/presentation/payment_type_choice.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace korvel {

namespace {

struct Segment
{
    const char* type;
    QString label;
};

} // namespace

PaymentTypeChoice::PaymentTypeChoice(QWidget* parent)
    : QWidget(parent)
    , _group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("paymentTypeChoice"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _group->setExclusive(true);
    for (const Segment& s : {Segment {"cash", QStringLiteral("Efectivo")}, Segment {"card", QStringLiteral("Tarjeta")},
                             Segment {"other", QStringLiteral("Otro")}}) {
        auto* button = new QPushButton(s.label);
        const QString type = QString::fromLatin1(s.type);
        button->setObjectName(type + QStringLiteral("PaymentSegment"));
        button->setProperty("paymentType", type);
        button->setProperty("segment", true);
        button->setCheckable(true);
        // Enter in the dialog saves; it never lands on a segment.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        button->installEventFilter(this);
        _group->addButton(button);
        layout->addWidget(button);
    }
    // Done before the connection below exists, so the handler does not see it; the loop at the end
    // sets the first focus policies instead.
    _group->buttons().front()->setChecked(true);
    setFocusProxy(_group->buttons().front());
    // Only the chosen segment takes part in the Tab order, so the arrow keys move within the choice.
    connect(_group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* button, bool checked) {
        if (checked)
            setFocusProxy(button);
        // A change of choice fires this twice, once for the button let go and once for the new
        // one, so each gets its policy here. ClickFocus keeps a segment out of the Tab order but
        // still lets the mouse reach it.
        button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
    });
    for (QAbstractButton* button : _group->buttons())
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// Filters the segments' events ahead of the buttons themselves. Returning true ends the arrow keys
// here, so the button's own arrow handling does not move the focus as well.
bool PaymentTypeChoice::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        step(-1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step(1);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void PaymentTypeChoice::step(int step)
{
    const QList<QAbstractButton*> buttons = _group->buttons();
    const qsizetype count = buttons.size();
    const qsizetype chosen = buttons.indexOf(_group->checkedButton());
    // Adding count before the second % keeps the index from going negative: from 0 one step back,
    // (-1 % 3 + 3) % 3 = 2, the last segment; from 2 one step on, 3 % 3 = 0.
    QAbstractButton* next = buttons[((chosen + step) % count + count) % count];
    next->setChecked(true);
    next->setFocus(Qt::TabFocusReason);
}

QString PaymentTypeChoice::paymentType() const
{
    QAbstractButton* chosen = _group->checkedButton();
    return chosen ? chosen->property("paymentType").toString() : QStringLiteral("cash");
}

QPushButton* PaymentTypeChoice::segment(const QString& paymentType) const
{
    for (QAbstractButton* button : _group->buttons()) {
        if (button->property("paymentType").toString() == paymentType)
            return static_cast<QPushButton*>(button);
    }
    // A type that no segment carries gives null, so callers have to check.
    return nullptr;
}

} // namespace korvel
