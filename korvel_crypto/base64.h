#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace korvel::crypto {

/** Standard Base64 text of @p data, padded with "=" to a multiple of four characters. */
QString base64Encode(const QByteArray& data);
/** base64url text of @p data ("-" and "_" in place of "+" and "/"), padded with "=". */
QString base64UrlEncode(const QByteArray& data);

/**
 * The bytes of a standard, padded Base64 text, read strictly: nothing for a length that is not a
 * multiple of four, a character outside the alphabet (blanks and line breaks included), padding
 * anywhere but the end, or unused bits that are not zero. So every byte string has exactly one text.
 */
[[nodiscard]] std::optional<QByteArray> base64Decode(QStringView text);
/** base64Decode for the padded base64url alphabet. */
[[nodiscard]] std::optional<QByteArray> base64UrlDecode(QStringView text);

} // namespace korvel::crypto
