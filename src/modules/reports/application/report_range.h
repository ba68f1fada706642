#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace korvel {

/**
 * The date range of the reports screen: none chosen (the last 30 days, today included) or a first and
 * a last calendar day. Its bounds are local day starts, so a range keeps whole days across a clock
 * change: from the start of the first day to the start of the day after the last.
 */
class ReportRange
{
public:
    /** The last 30 days until a range is chosen. */
    ReportRange() = default;
    ReportRange(QDate first, QDate last);

    /** The last @p days days up to @p today, both included. */
    static ReportRange lastDays(int days, QDate today);

    bool isChosen() const { return _first.has_value(); }
    std::optional<QDate> first() const { return _first; }
    std::optional<QDate> last() const { return _last; }

    /** The start of the first day (29 days before @p today without a chosen range). */
    QDateTime from(QDate today) const;
    /** The exclusive end: the start of the day after the last (tomorrow without a chosen range). */
    QDateTime to(QDate today) const;
    /** "últimos 30 días", or the first and last day as dd/MM/yyyy joined by " – ". */
    QString label() const;

    bool operator==(const ReportRange&) const = default;

private:
    std::optional<QDate> _first;
    std::optional<QDate> _last;
};

} // namespace korvel
