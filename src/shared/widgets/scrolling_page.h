#pragma once

class QScrollArea;
class QWidget;

namespace korvel {

/**
 * The frameless scroll area a page or list scrolls in: @p content (may be set later with setWidget)
 * takes the area's width and scrolls vertically when it is taller.
 */
QScrollArea* scrollingPage(QWidget* content = nullptr, QWidget* parent = nullptr);

/**
 * Scrolls @p area so that @p top, @p bottom and what lies between them (a field and the line under it that has
 * just appeared) are in sight, after laying the content out at once so that the new line counts.
 */
void scrollIntoSight(QScrollArea* area, QWidget* top, QWidget* bottom);

} // namespace korvel
