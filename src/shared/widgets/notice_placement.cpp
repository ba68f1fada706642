#include "shared/widgets/notice_placement.h"

#include <QDialog>
#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace korvel {

namespace {

const char* const keptInView = "keptInViewOfNotices";
/** A dialog is small: the notice keeps close to its top edge. */
constexpr int DialogTopMargin = 8;
/** The room between a notice and the control it stays clear of. */
constexpr int Gap = 8;

const QString followerName = QStringLiteral("noticeFollower");

/** Places its notice again, on request of a widget kept in view. */
class Follower : public QObject
{
public:
    Follower(QWidget* notice, std::function<void()> place)
        : QObject(notice)
        , _notice(notice)
        , _place(std::move(place))
    {
        setObjectName(followerName);
    }

    void placeAgain()
    {
        if (!_notice->isHidden())
            _place();
    }

private:
    QWidget* _notice;
    std::function<void()> _place;
};

/** Tells the notices of its window when the widget kept in view changes place or visibility. */
class KeptWidgetWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            for (QObject* follower : static_cast<QWidget*>(watched)->window()->findChildren<QObject*>(followerName))
                static_cast<Follower*>(follower)->placeAgain();
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void NoticePlacement::keepInView(QWidget* widget)
{
    widget->setProperty(keptInView, true);
    widget->installEventFilter(new KeptWidgetWatcher(widget));
}

void NoticePlacement::follow(QWidget* notice, std::function<void()> place)
{
    new Follower(notice, std::move(place));
}

bool NoticePlacement::isKeptInView(const QWidget* widget)
{
    return widget->property(keptInView).toBool();
}

QRect NoticePlacement::geometry(const QWidget* host, const QSize& size, int margin, bool atLeft)
{
    const int x = atLeft ? margin : (host->width() - size.width()) / 2;
    if (qobject_cast<const QDialog*>(host) != nullptr)
        return {QPoint(x, DialogTopMargin), size};

    QRect rect(QPoint(x, host->height() - margin - size.height()), size);
    bool raised = true;
    while (raised) {
        raised = false;
        for (const QWidget* kept : host->findChildren<QWidget*>()) {
            if (!isKeptInView(kept) || !kept->isVisible())
                continue;
            const QRect area(kept->mapTo(host, QPoint(0, 0)), kept->size());
            if (area.intersects(rect)) {
                rect.moveBottom(area.top() - Gap - 1);
                raised = true;
            }
        }
    }
    // A host too small for both keeps the notice inside it rather than above its top edge.
    if (rect.top() < margin)
        rect.moveTop(std::min(margin, std::max(0, host->height() - size.height())));
    return rect;
}

} // namespace korvel
