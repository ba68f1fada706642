/*
 * Turns members of a request's JSON payload into typed optionals. Each getter tests for absence
 * before kind, so a null returns nothing instead of reaching reject(), which throws and so guards
 * the conversion after it.
 */
#include "korvel_lan_bridge/lan_payload_reader.h"

#include "korvel_lan_bridge/korvel_lan_exception.h"

namespace korvel {

QString LanPayloadReader::rejection()
{
    return QStringLiteral("Solicitud rechazada");
}

void LanPayloadReader::reject()
{
    throw KorvelLanException(rejection());
}

std::optional<QString> LanPayloadReader::rawText(QStringView key, qsizetype maxLength) const
{
    const KorvelJsonValue value = _payload.value(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isString() && !value.isNumber())
        reject();
    // Numbers are held to the limit too, by the length of their text form.
    if (value.text().size() > maxLength)
        reject();
    return value.text();
}

std::optional<QString> LanPayloadReader::text(QStringView key, qsizetype maxLength) const
{
    // The limit applies before trimming: with maxLength 3, " abc" counts 4 and is refused, though
    // "abc" would fit.
    std::optional<QString> raw = rawText(key, maxLength);
    // A text of blanks only becomes an empty string, still distinct from an absent member.
    if (raw)
        return raw->trimmed();
    return raw;
}

std::optional<qint64> LanPayloadReader::integer(QStringView key) const
{
    const KorvelJsonValue value = _payload.value(key);
    if (value.isNull())
        return std::nullopt;
    const std::optional<qint64> number = value.toInt64();
    // This one test refuses both a wrong kind and a number beyond 64 bits, since toInt64() gives
    // nothing for either.
    if (!number)
        reject();
    return number;
}

std::optional<double> LanPayloadReader::real(QStringView key) const
{
    const KorvelJsonValue value = _payload.value(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isNumber())
        reject();
    return value.toDouble();
}

std::optional<KorvelJsonArray> LanPayloadReader::list(QStringView key) const
{
    const KorvelJsonValue value = _payload.value(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isArray())
        reject();
    return value.toArray();
}

std::optional<KorvelJsonObject> LanPayloadReader::object(QStringView key) const
{
    const KorvelJsonValue value = _payload.value(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isObject())
        reject();
    return value.toObject();
}

} // namespace korvel
