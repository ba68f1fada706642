#pragma once

#include <QString>

namespace korvel {

/**
 * @p text with the accents and other marks taken off its letters ("Azúcar" gives "Azucar", "Piña"
 * gives "Pina", "ÉXITO" gives "EXITO"); every other character, letter case included, stays. Searches
 * compare both sides through it, so a text typed without accents finds a name written with them and
 * the other way round. Text without marks comes back unchanged (and cheaply for plain ASCII).
 */
QString withoutAccents(const QString& text);

} // namespace korvel
