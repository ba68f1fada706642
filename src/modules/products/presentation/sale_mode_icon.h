#pragma once

#include <QPixmap>
#include <QString>

namespace korvel {

/**
 * The small picture of a sale-mode chip, by mode type: a shopping bag for "preset", a scale for
 * "weight", a money sign for "amount", an offer tag for "promotion", a price tag for any other type.
 */
QPixmap saleModeIcon(const QString& modeType, int size);

/** The plus sign of the buttons that add a sale mode. */
QPixmap addSaleModeIcon(int size);

} // namespace korvel
