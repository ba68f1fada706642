/*
 * Converts between bytes and Base64 text in the standard and URL alphabets. Encoding goes straight
 * to Qt, while both decoders share decodeStrict(), which checks the text before and after Qt
 * decodes it.
 */
#include "korvel_crypto/base64.h"

namespace korvel::crypto {

namespace {

bool inAlphabet(QChar c, bool url)
{
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
        return true;
    return url ? (u == u'-' || u == u'_') : (u == u'+' || u == u'/');
}

std::optional<QByteArray> decodeStrict(QStringView text, bool url)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // At most two "=" count as padding; in "A===" the third stays in the body, where the alphabet
    // check refuses it.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == u'=')
        ++padding;
    const qsizetype body = text.size() - padding;
    for (qsizetype i = 0; i < body; ++i) {
        if (!inAlphabet(text[i], url))
            return std::nullopt;
    }
    const auto options
        = (url ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding) | QByteArray::AbortOnBase64DecodingErrors;
    // Loses nothing, since the checks above let only ASCII through.
    const QByteArray ascii = text.toLatin1();
    // For example, "QR==" decodes to the byte 0x41, whose own text is "QQ==", so the comparison
    // further down refuses it.
    auto decoded = QByteArray::fromBase64Encoding(ascii, options);
    if (!decoded)
        return std::nullopt;
    // Re-encoding gives the one canonical text: this refuses non-zero unused bits.
    if (decoded.decoded.toBase64(url ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding) != ascii)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

QString base64Encode(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

QString base64UrlEncode(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding));
}

std::optional<QByteArray> base64Decode(QStringView text)
{
    return decodeStrict(text, false);
}

std::optional<QByteArray> base64UrlDecode(QStringView text)
{
    return decodeStrict(text, true);
}

} // namespace korvel::crypto
