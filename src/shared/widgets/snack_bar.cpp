#include "shared/widgets/snack_bar.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace korvel {

namespace {

constexpr int BottomMargin = 24;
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
    _timer.setInterval(DisplayMs);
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
    if (!_timer.isActive())
        showNext();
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
    _timer.start();
}

void SnackBar::place()
{
    const int width = qMin(MaxWidth, _window->width() - 2 * BottomMargin);
    _label->setFixedWidth(qMax(width, 120));
    _label->adjustSize();
    const int x = (_window->width() - _label->width()) / 2;
    const int y = _window->height() - _label->height() - BottomMargin;
    _label->move(x, y);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::Resize && !_label->isHidden())
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
