/*
 * Shows queued messages one at a time in a label laid over a window. The static calls find or
 * create the window's host and queue a text; showNext() takes the head of the queue, fills the
 * label and starts a single-shot timer whose timeout calls showNext() again. An active timer
 * therefore means that a message is on screen, and an empty queue at timeout hides the label.
 * Waiting errors stay ahead of waiting notices in the queue.
 */
#include "shared/widgets/snack_bar.h"

#include "shared/widgets/notice_placement.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace korvel {

namespace {

constexpr int EdgeMargin = 24;
constexpr int MaxWidth = 560;

} // namespace

SnackBar::SnackBar(QWidget* window)
    : QObject(window)
    , _window(window)
    , _label(new QLabel(window))
{
    setObjectName(QStringLiteral("snackBar"));
    _label->setObjectName(QStringLiteral("snackBarLabel"));
    _label->setWordWrap(true);
    _label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Clicks pass through to the widgets under the label.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    _label->setFocusPolicy(Qt::NoFocus);
    _label->hide();
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer); // a coarse timer may end a message up to 5 % early
    connect(&_timer, &QTimer::timeout, this, &SnackBar::showNext);
    window->installEventFilter(this);
    NoticePlacement::follow(_label, [this] { place(); });
}

SnackBar* SnackBar::of(QWidget* context)
{
    if (context == nullptr)
        return nullptr;
    QWidget* window = context->window();
    // The lookup relies on the object name set in the constructor; a host renamed later would not
    // be found and a second one would be made.
    if (auto* existing = window->findChild<SnackBar*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly))
        return existing;
    return new SnackBar(window);
}

void SnackBar::show(QWidget* context, const QString& message)
{
    if (SnackBar* host = of(context))
        host->enqueueNotice(message);
}

void SnackBar::showError(QWidget* context, const QString& message)
{
    if (SnackBar* host = of(context))
        host->enqueueError(message);
}

QString SnackBar::currentMessage() const
{
    // Uses isHidden() rather than isVisible(), so a message set in a window that is not itself
    // shown still counts.
    return _label->isHidden() ? QString() : _label->text();
}

QStringList SnackBar::pendingMessages() const
{
    QStringList texts;
    for (const Message& message : _queue)
        texts.append(message.text);
    return texts;
}

// A notice on screen with 3000 ms left is cut to 1500 ms when another arrives; with 1000 ms left
// it simply runs out.
void SnackBar::enqueueNotice(const QString& text)
{
    // Only the last text is compared: with A on screen and B waiting, another B is dropped but
    // another A is queued.
    const QString last = _queue.isEmpty() ? currentMessage() : _queue.last().text;
    if (text == last)
        return;
    _queue.append({text, false});
    if (!_timer.isActive()) {
        showNext();
        return;
    }
    const auto isNotice = [](const Message& message) { return !message.error; };
    // The new notice is already in the queue here, so with A and B waiting, C pushes out A. Errors
    // are neither counted nor removed.
    if (std::count_if(_queue.cbegin(), _queue.cend(), isNotice) > MaxWaitingNotices)
        _queue.removeAt(std::find_if(_queue.cbegin(), _queue.cend(), isNotice) - _queue.cbegin());
    // A notice on screen makes room sooner for the newer one, but never stays longer than it would have.
    if (!_currentIsError && _timer.remainingTime() > QueuedDisplayMs)
        _timer.start(QueuedDisplayMs);
}

void SnackBar::enqueueError(const QString& text)
{
    const auto same = [&text](const Message& message) { return message.error && message.text == text; };
    if (std::any_of(_queue.cbegin(), _queue.cend(), same))
        return; // it will still be seen its full time
    // Errors go ahead of the notices that wait, after the errors that wait.
    const auto firstNotice
        = std::find_if(_queue.cbegin(), _queue.cend(), [](const Message& message) { return !message.error; });
    // With E1, N1, N2 waiting, a new error E2 gives E1, E2, N1, N2.
    _queue.insert(firstNotice - _queue.cbegin(), {text, true});
    // A notice on screen is replaced and does not return to the queue; an error on screen keeps
    // its time and the new one waits.
    if (!_timer.isActive() || !_currentIsError)
        showNext();
}

int SnackBar::errorDisplayMs(const QString& message)
{
    const qint64 reading = qint64(message.size()) * ErrorMsPerCharacter;
    // 50 characters give 3250 ms, raised to 4000; 100 give 6500; 300 give 19500, cut to 15000. The
    // product is 64-bit so a huge text cannot overflow before the clamp.
    return int(std::clamp<qint64>(reading, DisplayMs, LongestErrorMs));
}

void SnackBar::showNext()
{
    if (_queue.isEmpty()) {
        _label->hide();
        _timer.stop();
        return;
    }
    // Taken out first, so the empty-queue test below asks only about messages behind this one.
    const Message next = _queue.takeFirst();
    _currentIsError = next.error;
    _label->setText(next.text);
    place();
    _label->show();
    _label->raise();
    if (next.error)
        _timer.start(errorDisplayMs(next.text));
    else
        _timer.start(_queue.isEmpty() ? DisplayMs : QueuedDisplayMs);
}

void SnackBar::place()
{
    // A window 1000 wide gives 560, one of 400 gives 352, and one of 150 gives 102, which is
    // raised to 120.
    const int width = qMin(MaxWidth, _window->width() - 2 * EdgeMargin);
    _label->setFixedWidth(qMax(width, 120));
    // The width must be fixed first, since the height of the wrapped text depends on it.
    _label->adjustSize();
    _label->setGeometry(NoticePlacement::geometry(_window, _label->size(), EdgeMargin));
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::Resize && !_label->isHidden())
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
