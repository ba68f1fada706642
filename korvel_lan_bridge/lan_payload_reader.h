#pragma once

#include "korvel_lan_bridge/korvel_json.h"

#include <QString>
#include <optional>

namespace korvel {

/**
 * The one way handlers read a request's payload. A missing or null member is absent (nothing); a
 * member of another kind than asked, an integer past 64 bits or a text longer than its limit throws
 * KorvelLanException with the generic refusal "Solicitud rechazada". Lengths count UTF-16 units.
 */
class LanPayloadReader
{
public:
    /** The usual limit of a text member. */
    static constexpr qsizetype maxTextLength = 10'000;
    /** The generic refusal of a payload that does not fit. */
    static QString rejection();

    explicit LanPayloadReader(const KorvelJsonObject& payload)
        : _payload(payload)
    { }

    /** The text form (a text, or a number as sent), surrounding blanks removed. */
    std::optional<QString> text(QStringView key, qsizetype maxLength = maxTextLength) const;
    /** The text form exactly as sent. */
    std::optional<QString> rawText(QStringView key, qsizetype maxLength = maxTextLength) const;
    /** A number's integer part, the fraction dropped toward zero. */
    std::optional<qint64> integer(QStringView key) const;
    std::optional<double> real(QStringView key) const;
    std::optional<KorvelJsonArray> list(QStringView key) const;
    std::optional<KorvelJsonObject> object(QStringView key) const;

private:
    [[noreturn]] static void reject();

    const KorvelJsonObject& _payload;
};

} // namespace korvel
