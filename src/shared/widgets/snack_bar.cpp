#include "shared/widgets/snack_bar.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace korvel {

namespace {

constexpr int EdgeMargin = 24;
/** A dialog is small: the message keeps close to its top edge. */
constexpr int DialogTopMargin = 8;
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
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    _label->setFocusPolicy(Qt::NoFocus);
    _label->hide();
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer); // a coarse timer may end a message up to 5 % early
    connect(&_timer, &QTimer::timeout, this, &SnackBar::showNext);
    window->installEventFilter(this);
}

SnackBar* SnackBar::of(QWidget* context)
{
    if (context == nullptr)
        return nullptr;
    QWidget* window = context->window();
    if (auto* existing = window->findChild<SnackBar*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly))
        return existing;
    return new SnackBar(window);
}

void SnackBar::show(QWidget* context, const QString& message)
{
    if (SnackBar* host = of(context))
        host->enqueue(message);
}

void SnackBar::showError(QWidget* context, const QString& message)
{
    if (SnackBar* host = of(context)) {
        host->clear();
        host->enqueue(message);
    }
}

QString SnackBar::currentMessage() const
{
    return _label->isHidden() ? QString() : _label->text();
}

void SnackBar::enqueue(const QString& message)
{
    _queue.enqueue(message);
    if (!_timer.isActive()) {
        showNext();
        return;
    }
    while (_queue.size() > MaxWaiting)
        _queue.dequeue();
    // The message on screen makes room sooner for the newer one, but never stays longer than it would have.
    if (_timer.remainingTime() > QueuedDisplayMs)
        _timer.start(QueuedDisplayMs);
}

void SnackBar::clear()
{
    _queue.clear();
    _timer.stop();
    _label->hide();
}

void SnackBar::showNext()
{
    if (_queue.isEmpty()) {
        _label->hide();
        return;
    }
    _label->setText(_queue.dequeue());
    place();
    _label->show();
    _label->raise();
    _timer.start(_queue.isEmpty() ? DisplayMs : QueuedDisplayMs);
}

void SnackBar::place()
{
    const int width = qMin(MaxWidth, _window->width() - 2 * EdgeMargin);
    _label->setFixedWidth(qMax(width, 120));
    _label->adjustSize();
    const int x = (_window->width() - _label->width()) / 2;
    // A dialog keeps its buttons at the bottom: there the message shows under the title instead.
    const bool dialog = qobject_cast<QDialog*>(_window) != nullptr;
    const int y = dialog ? DialogTopMargin : _window->height() - _label->height() - EdgeMargin;
    _label->move(x, y);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::Resize && !_label->isHidden())
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
