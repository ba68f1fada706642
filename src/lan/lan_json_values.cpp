/*
 * Stateless helpers that turn reals, text lists and date-times into JSON values and hash text. A
 * missing or non-finite number becomes a null value instead of an error, while a digest that
 * cannot be computed throws.
 */
#include "lan/lan_json_values.h"

#include "korvel_crypto/crypto.h"
#include "korvel_errors/korvel_error.h"

#include <QLocale>
#include <cmath>

namespace korvel {

KorvelJsonValue lanReal(double value)
{
    if (!std::isfinite(value))
        return {};
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // The shortest form of 5.0 is "5", which becomes "5.0" so it still reads as a real; "2.5" and
    // "1e+20" already carry a point or an exponent and stay as they are.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += u".0";
    return KorvelJsonValue::number(text);
}

KorvelJsonValue lanReal(const std::optional<double>& value)
{
    return value ? lanReal(*value) : KorvelJsonValue();
}

KorvelJsonArray lanTextList(const QStringList& texts)
{
    KorvelJsonArray array;
    for (const QString& text : texts)
        array.emplace_back(text);
    return array;
}

KorvelJsonValue lanLocalDateTime(const QDateTime& value)
{
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString lanSha256Hex(const QString& text)
{
    const std::optional<QByteArray> digest = crypto::sha256(text.toUtf8());
    if (!digest)
        throw KorvelError(QStringLiteral("No se pudo calcular la huella del lote."));
    return QString::fromLatin1(digest->toHex());
}

} // namespace korvel
