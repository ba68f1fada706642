#pragma once

namespace korvel {

class SqlConnection;

/**
 * Makes withoutAccents() callable as unaccented(x) in the SQL of @p connection (NULL stays NULL), so a
 * LIKE can compare texts without their accents: unaccented(p.name) LIKE ? with the pattern passed through
 * withoutAccents(). Defines it on the first call for each connection; later calls cost a lookup.
 */
void defineWithoutAccents(SqlConnection& connection);

} // namespace korvel
