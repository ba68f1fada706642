/*
 * Builds a bar widget without a parent together with its row; the caller must place or delete the
 * widget, which owns the row.
 */
#include "shared/widgets/app_bar.h"

#include <QHBoxLayout>
#include <QWidget>

namespace korvel {

AppBar newAppBar(const QMargins& margins)
{
    auto* widget = new QWidget;
    widget->setProperty("appBar", true);
    widget->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(margins);
    return {widget, row};
}

} // namespace korvel
