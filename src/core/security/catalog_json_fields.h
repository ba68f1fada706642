#pragma once

#include "korvel_lan_bridge/korvel_json.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace korvel {

// Members of a signed catalogue's JSON. A member of the wrong kind makes the whole catalogue untrusted
// (CatalogFormatError::untrusted()).

/** A member that must be a string. */
QString requiredCatalogText(const KorvelJsonObject& json, QStringView key);
/** A member that may be null or absent, else a string. */
std::optional<QString> optionalCatalogText(const KorvelJsonObject& json, QStringView key);
/** A member that must be a plain integer written without point or exponent: 1250.0 and 1e3 are refused. */
qint64 requiredCatalogInteger(const KorvelJsonObject& json, QStringView key);

} // namespace korvel
