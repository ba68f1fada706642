#include "shared/widgets/scrolling_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>

namespace korvel {

QScrollArea* scrollingPage(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    if (content)
        scroll->setWidget(content);
    return scroll;
}

void scrollIntoSight(QScrollArea* area, QWidget* top, QWidget* bottom)
{
    QWidget* content = area->widget();
    // A line shown a moment ago has no place yet: the layout and the area's scroll range would only follow
    // on the next turn of the event loop, leaving it below the edge.
    if (content->layout())
        content->layout()->activate();
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area, &layoutRequest);
    const int from = top->mapTo(content, QPoint(0, 0)).y();
    const int to = bottom->mapTo(content, QPoint(0, bottom->height())).y();
    const int margin = 20;
    area->ensureVisible(top->mapTo(content, QPoint(0, 0)).x(), (from + to) / 2, margin, (to - from) / 2 + margin);
}

} // namespace korvel
