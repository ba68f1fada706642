#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace korvel {

/**
 * The moment a supplier issued a catalogue, to the microsecond (QDateTime holds milliseconds only, and
 * the signed text may carry six fraction digits).
 */
class CatalogIssueTime
{
public:
    /** Microseconds since 1970-01-01T00:00:00Z. */
    explicit CatalogIssueTime(qint64 microsecondsSinceEpoch = 0)
        : _micros(microsecondsSinceEpoch)
    { }

    /**
     * Reads an ISO 8601 date-time: "2025-03-04", "2025-03-04T10:00", "2025-03-04 10:00:00.123456", with
     * "Z" or an offset such as "+02:00", "-0530" or "+02". Without an offset the time is UTC, so reading
     * never depends on this computer's time zone. Fraction digits past the sixth are dropped. Nothing
     * for any other text, a field out of range or a UTC year outside 0000 to 9999.
     */
    static std::optional<CatalogIssueTime> parse(QStringView text);

    qint64 microsecondsSinceEpoch() const { return _micros; }
    /**
     * The UTC text: "yyyy-MM-ddTHH:mm:ss.mmm", three more digits of microseconds only when they are
     * not zero, then "Z".
     */
    QString toIsoText() const;
    /** The time to the millisecond, in UTC. */
    QDateTime toDateTime() const;

    bool operator==(const CatalogIssueTime&) const = default;

private:
    qint64 _micros;
};

} // namespace korvel
