/*
 * Filters the key presses of the whole application and lets the controller decide where each one
 * goes: on to the focused widget, into the till's search field, or into a queue until more is
 * known. Queued keys leave through settleHeld(), either when a later key settles them or when the
 * hold timer runs out. Keys the router passes on are sent as new events under the _delivering
 * flag, since they come through the same filter again.
 */
#include "modules/sales/presentation/till_key_router.h"

#include "shared/widgets/key_run_event.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace korvel {

namespace {

using KeyKind = TillTicketController::KeyKind;
using KeyTaker = TillTicketController::KeyTaker;

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isTyping(int key, const QString& text)
{
    // Enter and Backspace are named because their text, if any, is a control character and not
    // printable.
    return isEnter(key) || key == Qt::Key_Backspace || (!text.isEmpty() && text.at(0).isPrint());
}

bool isWithin(const QWidget* target, const QWidget* area)
{
    return area != nullptr && (target == area || area->isAncestorOf(target));
}

} // namespace

TillKeyRouter::TillKeyRouter(TillTicketController& controller, Till till, QObject* parent)
    : QObject(parent)
    , _controller(controller)
    , _till(std::move(till))
{
    _holdTimer.setSingleShot(true);
    connect(&_holdTimer, &QTimer::timeout, this, [this] {
        // No taker while the controller still holds means the wait goes on, so the timer is
        // started again for the new due time.
        if (const std::optional<KeyTaker> taker = _controller.holdEnded())
            settleHeld(*taker);
        else if (_controller.holding())
            armHold();
    });
    qApp->installEventFilter(this);
}

TillKeyRouter::~TillKeyRouter()
{
    qApp->removeEventFilter(this);
}

void TillKeyRouter::routePaymentPage(QWidget* page)
{
    _page = page;
}

void TillKeyRouter::openWhenKeysRest(QDialog* question)
{
    openWhenKeysRest(QPointer<QDialog>(question), std::nullopt);
}

void TillKeyRouter::openWhenKeysRest(const QPointer<QDialog>& question, std::optional<qint64> dueAt)
{
    if (question == nullptr)
        return;
    // No value means open now. Otherwise the wait becomes an absolute due time for the next try,
    // which asks again: at clock 5000 with a wait of 80, the next call gets 5080.
    const std::optional<qint64> wait = _controller.questionWaitMs(dueAt);
    if (!wait) {
        question->open();
        return;
    }
    const qint64 due = _controller.clockMs() + *wait;
    // The question is the timer's context object, so the retry is dropped when the question is
    // destroyed first.
    QTimer::singleShot(int(*wait), question.data(), [this, question, due] { openWhenKeysRest(question, due); });
}

bool TillKeyRouter::typingACode() const
{
    return _typingForTill || _controller.lastKeyWentOnARun();
}

void TillKeyRouter::noteTillField()
{
    const QLineEdit& field = *_till.search;
    // selectionStart() is -1 without a selection, so the cursor position stands in for it, with a
    // selected size of 0.
    const qsizetype selectionStart = field.hasSelectedText() ? field.selectionStart() : field.cursorPosition();
    _controller.keyReachesTill(
        {field.text(), field.cursorPosition(), selectionStart, qsizetype(field.selectedText().size())});
}

bool TillKeyRouter::routes(const QWidget* target, bool& onTill) const
{
    onTill = isWithin(target, _till.screen);
    if (onTill || isWithin(target, _page))
        return true;
    // A question put for a scan is the window's modal dialog while it is open.
    const QWidget* modal = QApplication::activeModalWidget();
    return _controller.asking() && modal != nullptr && target->window() == modal;
}

bool TillKeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (_delivering || event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // Each press once, where it is delivered first: the focused widget.
    auto* target = static_cast<QWidget*>(watched);
    bool onTill = false;
    // A key press that a widget ignores is offered to its parents too; those deliveries fail the
    // focus test, so the controller doesn't count one press several times.
    if (target != QApplication::focusWidget() || !routes(target, onTill))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<KeyKind> kind = keyRunKindOf(*key);
    if (!kind)
        return false;
    const SalesKey salesKey = salesKeyOf(key->key(), key->text());
    const bool sign = salesKey == SalesKey::Plus || salesKey == SalesKey::Minus;
    const TillTicketController::KeyDecision decision = _controller.keyPressed(keyPressedAt(*key), *kind, onTill, sign);
    // Earlier keys go out before the current one is handled, which keeps the characters of a code
    // in typing order.
    if (decision.held) {
        _holdTimer.stop();
        settleHeld(*decision.held);
    }
    switch (decision.key) {
    // A "+" or "-" that is a step, like any key without a sign, is offered to the key map first
    // and reaches the widget if the map declines it. A sign that is no step skips the map.
    case KeyTaker::Focus:
        // A sign of a code is typed into it; the till's map takes every other key it knows.
        if (onTill && _till.keyMap && (!sign || decision.step) && _till.keyMap(salesKey)) {
            event->accept();
            return true;
        }
        // Noted before the key is let through, while the field still holds its text from before
        // the key.
        if (target == _till.search && *kind == KeyKind::Typing)
            noteTillField();
        return false;
    case KeyTaker::Till:
        // The cashier's step has no line to move while the till types for the next ticket, and is typed nowhere.
        if (!decision.step)
            typeForTill(key->key(), key->modifiers(), key->text());
        return true;
    case KeyTaker::Held:
        // Returning true below swallows the press, so this copy is all that settleHeld() has to
        // send later.
        _held.push_back({target, key->key(), key->modifiers(), key->text()});
        armHold();
        return true;
    }
    return false;
}

void TillKeyRouter::armHold()
{
    _holdTimer.start(int(_controller.holdDueInMs()));
}

void TillKeyRouter::settleHeld(KeyTaker taker)
{
    // The queue is emptied first: delivering a key runs handlers, and a key held meanwhile must
    // not change the vector under the loop.
    const std::vector<HeldKey> held = std::exchange(_held, {});
    for (const HeldKey& key : held) {
        if (taker == KeyTaker::Till) {
            typeForTill(key.key, key.modifiers, key.text);
            continue;
        }
        // Its widget may have gone meanwhile (a question answered by mouse): the key goes where the focus is.
        QWidget* target = key.target ? key.target.data() : QApplication::focusWidget();
        if (target != nullptr)
            deliver(target, key.key, key.modifiers, key.text);
    }
}

void TillKeyRouter::typeForTill(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // Only what types a code: the keys of the screen's actions would act on a ticket behind the page.
    switch (salesKeyOf(key, text)) {
    case SalesKey::Asterisk:
        if (_till.asterisk)
            _till.asterisk();
        return;
    case SalesKey::Other:
    case SalesKey::Plus:
    case SalesKey::Minus:
        break;
    default:
        return;
    }
    if (!isTyping(key, text) || _till.search == nullptr)
        return;
    if (!isEnter(key))
        noteTillField();
    // The flag is up during the delivery, so typingACode() answers true to the field's handlers.
    // The old value is put back, not false, so a nested call doesn't clear it for the outer one.
    const bool wasTyping = std::exchange(_typingForTill, true);
    deliver(_till.search, key, modifiers, text);
    _typingForTill = wasTyping;
}

void TillKeyRouter::deliver(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // sendEvent() returns once the key is handled, so the event can live on the stack.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    const bool wasDelivering = std::exchange(_delivering, true);
    QApplication::sendEvent(target, &event);
    _delivering = wasDelivering;
}

} // namespace korvel
