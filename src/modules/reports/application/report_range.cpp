/*
 * Turns a chosen or default span of days into time bounds, measured against the day the caller
 * passes in.
 */
#include "modules/reports/application/report_range.h"

namespace korvel {

namespace {

constexpr int DefaultDays = 30;

} // namespace

ReportRange::ReportRange(QDate first, QDate last)
    : _first(first)
    , _last(last)
{ }

ReportRange ReportRange::lastDays(int days, QDate today)
{
    // Both ends count, hence one day less: 7 days up to 10 March start on 4 March.
    return ReportRange(today.addDays(-(days - 1)), today);
}

QDateTime ReportRange::from(QDate today) const
{
    return _first.value_or(today.addDays(-(DefaultDays - 1))).startOfDay();
}

QDateTime ReportRange::to(QDate today) const
{
    return _last.value_or(today).addDays(1).startOfDay();
}

QString ReportRange::label() const
{
    // The constructor with dates sets both, so a first day implies a last one below.
    if (!_first)
        return QStringLiteral("últimos 30 días");
    const QString format = QStringLiteral("dd/MM/yyyy");
    return _first->toString(format) + QStringLiteral(" – ") + _last->toString(format);
}

} // namespace korvel
