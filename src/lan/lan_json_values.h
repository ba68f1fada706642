#pragma once

#include "korvel_lan_bridge/korvel_json.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

namespace korvel {

/** A real number as JSON, written shortest and with ".0" when whole (5.0); null when not finite. */
KorvelJsonValue lanReal(double value);
/** lanReal of a value, or null. */
KorvelJsonValue lanReal(const std::optional<double>& value);
/** @p texts as a JSON array of strings, in order. */
KorvelJsonArray lanTextList(const QStringList& texts);
/** A local date-time as ISO 8601 without zone, milliseconds included: 2025-03-01T14:05:09.000. */
KorvelJsonValue lanLocalDateTime(const QDateTime& value);
/** The lower-case hexadecimal SHA-256 of the UTF-8 bytes of @p text. */
QString lanSha256Hex(const QString& text);

} // namespace korvel
