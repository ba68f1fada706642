/*
 * Splits the text at its first line feed into tag and Base64 body, or joins the two again.
 */
#include "core/security/korvel_envelope.h"

#include "core/security/catalog_format_error.h"
#include "korvel_crypto/base64.h"

namespace korvel {

QByteArray KorvelEnvelope::unwrap(QStringView text, QStringView expectedTag)
{
    const qsizetype lineFeed = text.indexOf(u'\n');
    if (lineFeed < 0)
        throw CatalogFormatError(QStringLiteral("Archivo dañado: sin encabezado."));
    const QStringView header = text.left(lineFeed).trimmed();
    // The tag must match exactly, case included, and is tested before decoding so that another
    // kind of file is reported by its tag and not as bad Base64.
    if (header != expectedTag) {
        throw CatalogFormatError(QStringLiteral("Se esperaba un archivo \"%1\" pero este es \"%2\".")
                                     .arg(expectedTag.toString(), header.toString()));
    }
    const std::optional<QByteArray> body = crypto::base64Decode(text.mid(lineFeed + 1).trimmed());
    if (!body)
        throw CatalogFormatError(QStringLiteral("Archivo dañado: payload no es base64 válido."));
    return *body;
}

// The tag must not contain a line feed, or unwrap() would end the header there.
QString KorvelEnvelope::wrap(const QByteArray& body, const QString& tag)
{
    return tag + u'\n' + crypto::base64Encode(body);
}

} // namespace korvel
