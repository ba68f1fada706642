#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace korvel {

/**
 * The text envelope of a signed file: a tag line (such as "KVX1") and, after the first line feed, one
 * Base64 body without inner line breaks. White space around either part is ignored, so a tag line
 * ending in a carriage return reads the same.
 */
class KorvelEnvelope
{
public:
    /**
     * The decoded body of @p text. Throws CatalogFormatError "Archivo dañado: sin encabezado." without a
     * line feed, "Se esperaba un archivo "<tag>" pero este es "<found>"." for another tag, and
     * "Archivo dañado: payload no es base64 válido." for a body that is not strict, padded Base64.
     */
    static QByteArray unwrap(QStringView text, QStringView expectedTag);

    /** The envelope of @p body under @p tag: the tag, a line feed, the Base64 text. */
    static QString wrap(const QByteArray& body, const QString& tag);
};

} // namespace korvel
