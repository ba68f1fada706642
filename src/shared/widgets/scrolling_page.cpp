#include "shared/widgets/scrolling_page.h"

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

} // namespace korvel
