/*
 * Builds the report of one shift as plain rows of text, from data the caller has already loaded.
 * RegisterReport::build fills the heading and the two totals unconditionally, then adds the detail
 * sections that have something to show. The helpers above it each make one section, and an empty
 * optional means the section is left out. Nothing is stored between calls, and amounts stay in
 * whole cents until Money::format turns them into text. The small public formatters for dates,
 * device ids and differences serve these rows and can be used on their own.
 */
#include "modules/cash_register/application/register_report.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/cash_count.h"
#include "korvel_register_shared/money.h"

#include <cmath>

namespace korvel {

namespace {

// Takes the amount as positive cents, since the sign is put in front of the finished text rather
// than computed.
QString minus(qint64 cents)
{
    return QLatin1Char('-') + Money::format(cents);
}

// Follows the sign of counted minus expected: 0 is positive, a shortage such as -500 is a warning
// and a surplus is accent.
ReportTone differenceTone(qint64 difference)
{
    return difference == 0 ? ReportTone::positive : difference < 0 ? ReportTone::warning : ReportTone::accent;
}

/** Whole quantities without decimals, others with two (1.50). */
QString countQuantity(double value)
{
    // The floor test also holds for negative values: -2.0 gives "-2" and -1.5 gives "-1.50".
    return value == std::floor(value) ? QString::number(value, 'f', 0) : QString::number(value, 'f', 2);
}

// The closing time depends on closedAt and the closing user on closedBy, each tested by itself, so
// an open shift reads "Turno en curso" and has no "Cerrado por" row.
std::vector<ReportLine> headingLines(const RegisterReportInput& input)
{
    const CashRegister& shift = input.shift;
    std::vector<ReportLine> lines {
        {QStringLiteral("Cajero"), input.openerName},
        {QStringLiteral("Caja/equipo"), shift.deviceId},
        {QStringLiteral("Apertura"), reportDateTime(shift.openedAt)},
        {QStringLiteral("Cierre"), shift.closedAt ? reportDateTime(*shift.closedAt) : QStringLiteral("Turno en curso")},
    };
    if (shift.closedBy)
        lines.push_back({QStringLiteral("Cerrado por"), input.closerName});
    return lines;
}

// Lists what goes into and out of the drawer, with the sign in the label and the amount as it
// stands in the totals. The expected cash is not summed from these rows but taken ready made, so a
// new kind of cash flow needs a row here as well as a place in that figure, or the lines stop
// adding up.
ReportSection cashSection(const RegisterReportInput& input)
{
    const RegisterTotals& totals = input.totals;
    const CashRegister& shift = input.shift;
    ReportSection section {QStringLiteral("Dinero físico esperado en caja"), ReportAccent::blue, {}};
    auto& lines = section.lines;
    lines.push_back({QStringLiteral("Fondo inicial"), Money::format(shift.initialAmountCents)});
    lines.push_back({QStringLiteral("+ Ventas en efectivo"), Money::format(totals.cashSalesCents)});
    lines.push_back({QStringLiteral("+ Entradas de dinero"), Money::format(totals.cashInCents)});
    lines.push_back({QStringLiteral("- Salidas de dinero"), Money::format(totals.cashOutCents)});
    if (totals.refundCashCents > 0)
        lines.push_back({QStringLiteral("- Reembolsos en efectivo"), Money::format(totals.refundCashCents)});
    // The peso change handed back for dollar payments leaves the drawer: shown so the lines add up.
    if (totals.dollarChangeCents > 0)
        lines.push_back({QStringLiteral("- Cambio de ventas en dólares"), Money::format(totals.dollarChangeCents)});
    // The live figure wins over the stored one. When both are missing the row shows 0, but the
    // optional stays empty so that no difference is worked out against that 0.
    const std::optional<qint64> expected = input.expectedCash ? input.expectedCash : shift.expectedCashCents;
    lines.push_back({QStringLiteral("= Efectivo esperado"), Money::format(expected.value_or(0)), true});
    if (shift.countedCashCents)
        lines.push_back({QStringLiteral("Efectivo contado"), Money::format(*shift.countedCashCents)});
    // Worked out again when both figures are known, so it matches the rows above even if the
    // stored one was saved against another expected amount. With 98000 counted and 100000 expected
    // it is -2000, shown as "Faltante" and the amount for 2000. The stored difference is used only
    // when one of the two is missing.
    std::optional<qint64> difference = shift.differenceCents;
    if (shift.countedCashCents && expected)
        difference = *shift.countedCashCents - *expected;
    if (difference)
        lines.push_back(
            {differenceLabel(*difference), Money::format(std::abs(*difference)), true, differenceTone(*difference)});
    return section;
}

ReportSection salesSection(const RegisterTotals& totals)
{
    ReportSection section {QStringLiteral("Total vendido del negocio"), ReportAccent::purple, {}};
    auto& lines = section.lines;
    lines.push_back({QStringLiteral("Ventas en efectivo"), Money::format(totals.cashSalesCents)});
    lines.push_back({QStringLiteral("Ventas con tarjeta"), Money::format(totals.cardSalesCents)});
    if (totals.otherSalesCents > 0)
        lines.push_back({QStringLiteral("Ventas en otro método"), Money::format(totals.otherSalesCents)});
    if (totals.dollarSalesCents > 0)
        lines.push_back({QStringLiteral("Ventas en dólares"), Money::format(totals.dollarSalesCents)});
    // totalSoldCents is already net of returns, so they are added back for the gross: 95000 net
    // and 5000 returned give 100000 here, and the net row below shows 95000 again.
    lines.push_back(
        {QStringLiteral("= Venta bruta"), Money::format(totals.totalSoldCents + totals.returnedSalesCents)});
    if (totals.returnedSalesCents > 0)
        lines.push_back({QStringLiteral("- Devoluciones y cancelaciones"), Money::format(totals.returnedSalesCents),
                         false, ReportTone::warning});
    lines.push_back({QStringLiteral("= Resultado neto"), Money::format(totals.totalSoldCents), true});
    lines.push_back({QStringLiteral("Número de ventas"), QString::number(totals.salesCount)});
    return section;
}

// Lists the cash movements in the order given. The emptiness test comes after the loop, because a
// shift whose movements are all refunds ends up with no rows.
std::optional<ReportSection> movementsSection(const std::vector<CashMovement>& movements)
{
    ReportSection section {QStringLiteral("Movimientos de caja de este turno"), ReportAccent::purple, {}};
    for (const CashMovement& movement : movements) {
        // Cash refunds are already counted in their own row of the cash section, so they are not
        // listed again as movements.
        if (movement.type == u"refund")
            continue;
        const bool in = movement.type == u"cash_in";
        // A missing reason and an empty one both get the generic word; the optional is
        // dereferenced only in the branch where it surely holds text.
        const QString reason = movement.reason.value_or(QString()).isEmpty()
            ? (in ? QStringLiteral("Entrada") : QStringLiteral("Salida"))
            : *movement.reason;
        section.lines.push_back({reportDateTime(movement.createdAt) + QStringLiteral(" · ") + reason,
                                 (in ? QStringLiteral("+") : QStringLiteral("-")) + Money::format(movement.amountCents),
                                 false, in ? ReportTone::positive : ReportTone::warning});
    }
    if (section.lines.empty())
        return std::nullopt;
    return section;
}

// Shows how the drawer was counted, from the breakdown stored as JSON with the shift. There is no
// section when no count can be read from it.
std::optional<ReportSection> countSection(const CashRegister& shift)
{
    const std::optional<CashCount> count = storedCashCount(shift.countBreakdownJson);
    if (!count)
        return std::nullopt;
    ReportSection section {QStringLiteral("Detalle del conteo físico"), ReportAccent::orange, {}};
    // A simple count is just one total, so it returns here before the rows for denominations, bags
    // and second currency.
    if (count->isSimple()) {
        section.lines.push_back(
            {QStringLiteral("Total contado (modo simple)"), Money::format(count->simpleTotalCents)});
        return section;
    }
    // A stored count is read only when all its sums fit, so every row's product does.
    for (const DenominationCount& piece : count->denominations)
        section.lines.push_back(
            {Money::format(piece.valueCents) + QStringLiteral(" × ") + QString::number(piece.quantity),
             Money::format(piece.subtotalCents().value())});
    for (const CashCountBag& bag : count->bags)
        section.lines.push_back({bag.label, Money::format(bag.amountCents)});
    // Written as amount, rate and converted value, for example "(20 @ 17.5)" after the currency
    // label. A missing rate shows as a dash, and a missing or zero amount adds no row.
    if (count->secondaryAmount && *count->secondaryAmount > 0) {
        const QString rate
            = count->secondaryExchangeRate ? shortestRealText(*count->secondaryExchangeRate) : QStringLiteral("—");
        section.lines.push_back({count->secondaryCurrencyLabel.value_or(QStringLiteral("Moneda secundaria"))
                                     + QStringLiteral(" (") + shortestRealText(*count->secondaryAmount)
                                     + QStringLiteral(" @ ") + rate + QLatin1Char(')'),
                                 Money::format(count->secondaryConvertedCents())});
    }
    return section;
}

// Compares the physical count of each watched product with the stock the system held when it was
// counted, not with today's stock, so later sales do not change the report.
std::optional<ReportSection> watchedSection(const std::vector<WatchedProductCount>& counts)
{
    if (counts.empty())
        return std::nullopt;
    ReportSection section {QStringLiteral("Productos vigilados"), ReportAccent::orange, {}};
    for (const WatchedProductCount& count : counts) {
        // Physical minus system: 12 against 10 gives "+2" and 8.5 against 10 gives "-1.50". The
        // plus is added by hand because QString::number writes only the minus.
        const double difference = count.physicalCount - count.systemStockAtCount;
        const QString badge = difference == 0 ? QStringLiteral("OK")
            : difference > 0                  ? QLatin1Char('+') + countQuantity(difference)
                                              : countQuantity(difference);
        section.lines.push_back({count.productNameSnapshot, badge, true,
                                 difference == 0 ? ReportTone::positive : ReportTone::warning,
                                 QStringLiteral("Sistema ") + countQuantity(count.systemStockAtCount)
                                     + QStringLiteral(" · Físico ") + countQuantity(count.physicalCount)});
    }
    return section;
}

// One row per returned product, with reason, user and time in the muted second line, and a closing
// row with the sum.
std::optional<ReportSection> returnsSection(const std::vector<RegisterReturnDetail>& returns)
{
    if (returns.empty())
        return std::nullopt;
    ReportSection section {QStringLiteral("Devoluciones y cancelaciones de este turno"), ReportAccent::pink, {}};
    // Summed from the same rows that are listed, so the total always agrees with what stands above
    // it.
    qint64 total = 0;
    for (const RegisterReturnDetail& detail : returns) {
        const SaleReturn& row = detail.saleReturn;
        total += row.refundCents;
        section.lines.push_back({detail.saleFolio + QStringLiteral(" · ") + row.productNameSnapshot
                                     + QStringLiteral(" x") + formatQuantityValue(row.quantityReturned),
                                 minus(row.refundCents), true, ReportTone::warning,
                                 row.reason + QStringLiteral(" · ") + detail.userName + QStringLiteral(" · ")
                                     + reportDateTime(row.createdAt)});
    }
    section.lines.push_back({QStringLiteral("Total devuelto"), minus(total), true, ReportTone::warning});
    return section;
}

} // namespace

// Converts to local time first, so a moment held in UTC is shown by the clock of the machine that
// runs the report.
QString reportDateTime(const QDateTime& moment)
{
    return moment.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// The day must be valid: QDate answers 0 for the weekday and month of an invalid one, which would
// index the lists at -1.
QString spanishDayHeading(const QDate& day)
{
    static const QStringList weekdays {QStringLiteral("Lunes"),  QStringLiteral("Martes"),  QStringLiteral("Miércoles"),
                                       QStringLiteral("Jueves"), QStringLiteral("Viernes"), QStringLiteral("Sábado"),
                                       QStringLiteral("Domingo")};
    static const QStringList months {
        QStringLiteral("enero"),   QStringLiteral("febrero"),   QStringLiteral("marzo"),
        QStringLiteral("abril"),   QStringLiteral("mayo"),      QStringLiteral("junio"),
        QStringLiteral("julio"),   QStringLiteral("agosto"),    QStringLiteral("septiembre"),
        QStringLiteral("octubre"), QStringLiteral("noviembre"), QStringLiteral("diciembre")};
    // QDate counts weekdays from Monday as 1 and months from January as 1, hence the two
    // subtractions: weekday 2 is index 1, "Martes".
    return weekdays.at(day.dayOfWeek() - 1) + QLatin1Char(' ') + QString::number(day.day()) + QStringLiteral(" de ")
        + months.at(day.month() - 1);
}

QString shortDeviceId(const QString& deviceId)
{
    return deviceId.size() > 8 ? deviceId.right(8) : deviceId;
}

// Expects counted minus expected, so a negative value is money missing. The label carries the
// sign, and the report rows print the absolute amount beside it.
QString differenceLabel(qint64 differenceCents)
{
    return differenceCents == 0 ? QStringLiteral("Cuadra exacto")
        : differenceCents < 0   ? QStringLiteral("Faltante")
                                : QStringLiteral("Sobrante");
}

QString RegisterReport::separationNote()
{
    return QStringLiteral("Estos dos totales no se mezclan a propósito: el primero es lo que debe haber en el cajón; "
                          "el segundo es cuánto vendió el negocio sin importar cómo se pagó.");
}

// The order of the calls is the order of the report: departments, cashiers, movements, count,
// watched products and returns. Screens that walk the details show them in that order.
RegisterReport RegisterReport::build(const RegisterReportInput& input)
{
    RegisterReport report;
    report.heading = headingLines(input);
    report.cash = cashSection(input);
    report.sales = salesSection(input.totals);
    if (!input.departments.empty()) {
        ReportSection departments {QStringLiteral("Ventas por departamento"), ReportAccent::green, {}};
        for (const DepartmentSales& row : input.departments)
            departments.lines.push_back({row.departmentName, Money::format(row.revenueCents)});
        report.details.push_back(std::move(departments));
    }
    // Needs at least two cashiers, since with one the table would compare nobody.
    if (input.cashiers.size() > 1) {
        ReportSection cashiers {QStringLiteral("Ventas por cajero (este turno)"), ReportAccent::blue, {}};
        for (const CashierPerformance& row : input.cashiers)
            cashiers.lines.push_back({row.cashierName + QStringLiteral(" (") + QString::number(row.salesCount)
                                          + QStringLiteral(" venta(s))"),
                                      Money::format(row.revenueCents)});
        report.details.push_back(std::move(cashiers));
    }
    // All four sections are built before the loop starts. Elements of an initializer list are
    // const, so the loop takes each by value and can then move from its own copy.
    for (std::optional<ReportSection> section : {movementsSection(input.movements), countSection(input.shift),
                                                 watchedSection(input.watchedCounts), returnsSection(input.returns)}) {
        if (section)
            report.details.push_back(std::move(*section));
    }
    return report;
}

} // namespace korvel
