#pragma once

class QScrollArea;
class QWidget;

namespace korvel {

/**
 * The frameless scroll area a page or list scrolls in: @p content (may be set later with setWidget)
 * takes the area's width and scrolls vertically when it is taller.
 */
QScrollArea* scrollingPage(QWidget* content = nullptr, QWidget* parent = nullptr);

} // namespace korvel
