#pragma once

#include <QString>

namespace korvel {

/**
 * The key under which the built-in catalogue compares names and codes: lower case, the Spanish
 * accented vowels, "ü" and "ñ" turned into plain letters, trimmed ("Limón " gives "limon", "JALAPEÑO"
 * gives "jalapeno"). Other characters stay as they are.
 */
QString normalizeCatalogSearchText(const QString& text);

} // namespace korvel
