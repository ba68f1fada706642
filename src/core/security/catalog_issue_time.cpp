/*
 * Converts between ISO 8601 text and a count of microseconds since 1970 in UTC, with all calendar
 * arithmetic in integers. Parsing matches the shape of the text, checks the ranges, turns the date
 * into days and takes off the offset; writing goes back through civilFromDays(). Moments before
 * 1970 are negative, so the divisions round down and not toward zero, which keeps the time of day
 * and the fraction from turning negative.
 */
#include "core/security/catalog_issue_time.h"

#include <QRegularExpression>

namespace korvel {

namespace {

constexpr qint64 microsPerSecond = 1'000'000;
constexpr qint64 secondsPerDay = 86'400;

/** Days from 1970-01-01 to a date of the proleptic Gregorian calendar. */
qint64 daysFromCivil(qint64 year, int month, int day)
{
    // Years are counted from March, which puts the leap day at the end of the year and lets one
    // formula give the days before each month. January and February therefore belong to the year
    // before.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // A block of 400 years has 146097 days. For 1970-01-01 the year is 1969, the era 4 and the day
    // of the era 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate
{
    qint64 year;
    int month;
    int day;
};

// The inverse of daysFromCivil(), with the same years starting in March.
CivilDate civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    // Leap days are taken out before dividing by 365, or late days of an era would land in the
    // next year. Day 0 has 135080 as its day of the era: (135080 - 92 + 3) / 365 gives 369, which
    // leads back to 1970.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The month indexes the table and must be 1 to 12; parse() tests it earlier in the same condition.
int daysInMonth(qint64 year, int month)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

// A part left out of the text reads as zero, so a date alone means midnight UTC.
int number(const QRegularExpressionMatch& match, int group)
{
    return match.capturedView(group).isEmpty() ? 0 : match.capturedView(group).toInt();
}

} // namespace

std::optional<CatalogIssueTime> CatalogIssueTime::parse(QStringView text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-?(\\d\\d)-?(\\d\\d)(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 year = number(match, 1);
    const int month = number(match, 2);
    const int day = number(match, 3);
    const int hour = number(match, 4);
    const int minute = number(match, 5);
    const int second = number(match, 6);
    const int offsetHours = number(match, 10);
    const int offsetMinutes = number(match, 11);
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59
        || offsetHours > 23 || offsetMinutes > 59) {
        return std::nullopt;
    }
    // Padding on the right before cutting makes ".5" 500000 microseconds and not 5.
    const QString fraction = QString(match.captured(7) + QStringLiteral("000000")).left(6);
    qint64 seconds = daysFromCivil(year, month, day) * secondsPerDay + hour * 3600 + minute * 60 + second;
    const qint64 offset = offsetHours * 3600 + offsetMinutes * 60;
    // The offset is how far local time runs ahead of UTC, so it is subtracted: 10:00+02:00 becomes
    // 08:00.
    seconds += match.capturedView(9) == u"-" ? offset : -offset;
    const CatalogIssueTime time(seconds * microsPerSecond + fraction.toLongLong());
    // The year is checked again after the offset, which can move it: 0000-01-01T00:00+01:00 falls
    // in the year before 0000 and is refused.
    const qint64 utcYear
        = civilFromDays(seconds >= 0 ? seconds / secondsPerDay : (seconds - secondsPerDay + 1) / secondsPerDay).year;
    if (utcYear < 0 || utcYear > 9999)
        return std::nullopt;
    return time;
}

QString CatalogIssueTime::toIsoText() const
{
    // Rounding down keeps the remainder positive: -1 microsecond becomes second -1 and 999999
    // microseconds, written as 1969-12-31T23:59:59.999999Z.
    const qint64 seconds = _micros >= 0 ? _micros / microsPerSecond : (_micros - microsPerSecond + 1) / microsPerSecond;
    const qint64 micros = _micros - seconds * microsPerSecond;
    const qint64 days = seconds >= 0 ? seconds / secondsPerDay : (seconds - secondsPerDay + 1) / secondsPerDay;
    const qint64 secondOfDay = seconds - days * secondsPerDay;
    const CivilDate date = civilFromDays(days);
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(date.year, 4, 10, QLatin1Char('0'))
                       .arg(two(date.month), two(date.day), two(secondOfDay / 3600), two(secondOfDay / 60 % 60),
                            two(secondOfDay % 60))
                       .arg(micros / 1000, 3, 10, QLatin1Char('0'));
    // This text is part of the signed form, so the digit count matters: 120000 microseconds give
    // ".120" and 123456 give ".123456".
    if (micros % 1000 != 0)
        text += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    return text + u'Z';
}

QDateTime CatalogIssueTime::toDateTime() const
{
    // Rounds down as well, so one microsecond before 1970 is millisecond -1 and not 0.
    const qint64 millis = _micros >= 0 ? _micros / 1000 : (_micros - 999) / 1000;
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

} // namespace korvel
