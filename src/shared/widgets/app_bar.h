#pragma once

#include <QMargins>

class QHBoxLayout;
class QWidget;

namespace korvel {

/** A bar in the theme's app-bar colours (page headers and footers) and the row that lays it out. */
struct AppBar
{
    QWidget* widget;
    QHBoxLayout* row;
};

/** A new app bar whose row keeps @p margins around its contents. */
AppBar newAppBar(const QMargins& margins);

} // namespace korvel
