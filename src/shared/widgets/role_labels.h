#pragma once

#include <QString>

class QLabel;

namespace korvel {

/** A section heading in the theme's heading style. */
QLabel* headingLabel(const QString& text);

/** A word-wrapped explanation in the theme's muted text. */
QLabel* mutedLabel(const QString& text);

} // namespace korvel
