#pragma once

#include "korvel_lan_bridge/korvel_json.h"

#include <QSet>
#include <QString>
#include <optional>

namespace korvel {

/** One request of a companion app: what it asks for, of which area, with which arguments. */
struct KorvelLanRequest
{
    QString requestId;
    QString action;
    QString capability;
    /** The action's arguments; the host writes the authenticated "deviceId" into it. */
    KorvelJsonObject payload;

    /**
     * The request in a decoded JSON object: the three texts in their text form (absent or null give
     * the empty text, a number its text as sent); "payload" must be an object, null or absent, else
     * KorvelJsonFormatError.
     */
    static KorvelLanRequest fromJson(const KorvelJsonObject& json);
    /** The same, taking the payload over from @p json instead of copying it. */
    static KorvelLanRequest fromJson(KorvelJsonObject&& json);
    KorvelJsonObject toJson() const;
};

/** The answer to a request: always {"ok", "data", "error"} in that order. */
struct KorvelLanResponse
{
    bool ok = false;
    KorvelJsonObject data;
    std::optional<QString> error;

    static KorvelLanResponse success(KorvelJsonObject data = {});
    static KorvelLanResponse failure(const QString& message);
    KorvelJsonObject toJson() const;
};

/** Who is calling: the application, its display name and what it may ask for. */
struct KorvelLanIdentity
{
    QString appId;
    QString appName;
    QSet<QString> capabilities;

    /** The host's own identity, "korvel_pos" / "Korvel POS", without capabilities. */
    static KorvelLanIdentity host();
    /** {"appId", "appName", "capabilities"} with the capabilities sorted. */
    KorvelJsonObject toJson() const;
};

/** The capabilities of a set as a JSON list in ascending text order. */
KorvelJsonArray sortedJsonList(const QSet<QString>& texts);

/** The text form of a JSON value: a text as is, a number as sent, null as empty, others as compact JSON. */
QString jsonTextForm(const KorvelJsonValue& value);

} // namespace korvel
