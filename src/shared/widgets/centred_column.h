#pragma once

class QVBoxLayout;
class QWidget;

namespace korvel {

/**
 * Lays @p page out as one column, centred across, at most @p maxWidth wide (the sign-in and register
 * pages); answers the column's layout, which the caller fills top to bottom.
 */
QVBoxLayout* centredColumn(QWidget* page, int maxWidth);

} // namespace korvel
