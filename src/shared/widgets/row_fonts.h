#pragma once

#include <QFont>

namespace korvel {

/** @p base with another weight, for the bold parts of a row a delegate paints. */
inline QFont fontWithWeight(const QFont& base, QFont::Weight weight)
{
    QFont font = base;
    font.setWeight(weight);
    return font;
}

/** @p base at a fixed pixel size, for the small lines under a row's title. */
inline QFont fontWithPixelSize(const QFont& base, int pixels)
{
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

} // namespace korvel
