#pragma once

class QWidget;

namespace korvel {

/**
 * Keeps the mouse wheel from changing @p field (a drop-down or a number box) while the pointer only
 * passes over it: the wheel then scrolls the page around it, as a shop owner scrolling a long form
 * expects. Once the field has the keyboard focus, the wheel changes it as usual. The guard lives as
 * long as the field.
 */
void ignoreWheelUnlessFocused(QWidget* field);

} // namespace korvel
