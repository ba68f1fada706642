#pragma once

#include "database/tables/cash_movements_table.h"
#include "database/tables/cash_registers_table.h"
#include "database/tables/watched_product_counts_table.h"
#include "repositories/register_totals.h"
#include "repositories/reports_repository.h"
#include "repositories/returns_repository.h"

#include <QString>
#include <optional>
#include <vector>

namespace korvel {

/** How a value is coloured: plain, or the positive, warning (shortage, returns) or accent (surplus) colour. */
enum class ReportTone
{
    plain,
    positive,
    warning,
    accent,
};

/** The colour of a section's title. */
enum class ReportAccent
{
    blue,
    purple,
    green,
    orange,
    pink,
};

/** One row: a label at the left, a value at the right, and an optional second, muted line. */
struct ReportLine
{
    QString label;
    QString value;
    bool emphasised = false;
    ReportTone tone = ReportTone::plain;
    QString detail;

    bool operator==(const ReportLine&) const = default;
};

struct ReportSection
{
    QString title;
    ReportAccent accent = ReportAccent::blue;
    std::vector<ReportLine> lines;
};

/** Everything the report of one shift is made of, loaded by the caller. */
struct RegisterReportInput
{
    CashRegister shift;
    RegisterTotals totals;
    /** The live expected cash; the shift's stored one stands in while it is unknown. */
    std::optional<qint64> expectedCash;
    /** Name of the user who opened the shift, "—" when unknown. */
    QString openerName = QStringLiteral("—");
    /** Name of the user who closed it, "—" when unknown; only shown when the shift has a closing user. */
    QString closerName = QStringLiteral("—");
    std::vector<CashMovement> movements;
    std::vector<RegisterReturnDetail> returns;
    std::vector<DepartmentSales> departments;
    std::vector<CashierPerformance> cashiers;
    std::vector<WatchedProductCount> watchedCounts;
};

/**
 * The shift report as rows: the heading, the two totals kept apart (the cash that must be in the
 * drawer, and what the business sold however it was paid) and the optional detail sections. Screens
 * and tests read these rows; the screen only lays them out.
 */
struct RegisterReport
{
    std::vector<ReportLine> heading;
    ReportSection cash;
    ReportSection sales;
    /** Departments, cashiers, movements, count detail, watched counts and returns, each only when it has rows. */
    std::vector<ReportSection> details;

    static RegisterReport build(const RegisterReportInput& input);

    /** The note under the two totals. */
    static QString separationNote();
};

/** "dd/MM/yyyy HH:mm" in local time. */
QString reportDateTime(const QDateTime& moment);

/** A day heading in Spanish: weekday, day of the month and month ("Martes 4 de marzo"). */
QString spanishDayHeading(const QDate& day);

/** A device id as the history shows it: its last 8 characters when longer. */
QString shortDeviceId(const QString& deviceId);

/** The difference label of a drawer: "Cuadra exacto", "Faltante" or "Sobrante". */
QString differenceLabel(qint64 differenceCents);

} // namespace korvel
