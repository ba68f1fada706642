/*
 * Converts requests, responses and identities to and from JSON objects. An incoming object passes
 * through KorvelLanRequest::fromJson(), which reads the text fields leniently through
 * jsonTextForm() but insists on the shape of the payload. Answers are built with success() or
 * failure() and written out by toJson(). The records are plain values and share no state.
 */
#include "korvel_lan_bridge/korvel_lan_records.h"

#include <algorithm>

namespace korvel {

QString jsonTextForm(const KorvelJsonValue& value)
{
    switch (value.type()) {
    case KorvelJsonValue::Type::Null:
        return {};
    case KorvelJsonValue::Type::String:
    case KorvelJsonValue::Type::Number:
        return value.text();
    default:
        // Booleans, arrays and objects land here, so true gives the text "true".
        return toCompactJson(value);
    }
}

KorvelJsonArray sortedJsonList(const QSet<QString>& texts)
{
    // A QSet has no dependable order; sorting a copy makes equal sets give equal lists.
    QStringList sorted(texts.begin(), texts.end());
    std::sort(sorted.begin(), sorted.end());
    KorvelJsonArray list;
    for (const QString& text : sorted)
        list.emplace_back(text);
    return list;
}

KorvelLanRequest KorvelLanRequest::fromJson(const KorvelJsonObject& json)
{
    // The explicit copy is an rvalue and so selects the overload below; passing json itself would
    // call this function again without end.
    return fromJson(KorvelJsonObject(json));
}

KorvelLanRequest KorvelLanRequest::fromJson(KorvelJsonObject&& json)
{
    KorvelLanRequest request;
    request.requestId = jsonTextForm(json.value(u"requestId"));
    request.action = jsonTextForm(json.value(u"action"));
    request.capability = jsonTextForm(json.value(u"capability"));
    // take() moves the payload out of the object, which the caller has given up, so large
    // arguments are not copied.
    KorvelJsonValue payload = json.take(u"payload");
    if (payload.isObject())
        request.payload = std::move(payload).takeObject();
    else if (!payload.isNull())
        throw KorvelJsonFormatError(QStringLiteral("El campo payload debe ser un objeto"));
    return request;
}

KorvelJsonObject KorvelLanRequest::toJson() const
{
    return {{QStringLiteral("requestId"), requestId},
            {QStringLiteral("action"), action},
            {QStringLiteral("capability"), capability},
            {QStringLiteral("payload"), payload}};
}

KorvelLanResponse KorvelLanResponse::success(KorvelJsonObject data)
{
    return {true, std::move(data), std::nullopt};
}

KorvelLanResponse KorvelLanResponse::failure(const QString& message)
{
    return {false, {}, message};
}

KorvelJsonObject KorvelLanResponse::toJson() const
{
    // On success the error is written as JSON null, so readers find the same three fields either
    // way.
    return {{QStringLiteral("ok"), ok},
            {QStringLiteral("data"), data},
            {QStringLiteral("error"), error ? KorvelJsonValue(*error) : KorvelJsonValue()}};
}

KorvelLanIdentity KorvelLanIdentity::host()
{
    return {QStringLiteral("korvel_pos"), QStringLiteral("Korvel POS"), {}};
}

KorvelJsonObject KorvelLanIdentity::toJson() const
{
    return {{QStringLiteral("appId"), appId},
            {QStringLiteral("appName"), appName},
            {QStringLiteral("capabilities"), sortedJsonList(capabilities)}};
}

} // namespace korvel
