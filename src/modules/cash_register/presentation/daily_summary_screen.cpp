/*
 * Reads today's shifts from the database and lays them out as one page: a card with the day's
 * totals, then a clickable row for each shift. The reading half fills a plain Day and touches no
 * widget; the drawing half receives that Day and builds the widgets from it. A fresh Day leads to
 * a whole new page rather than a patch of the old one, so nothing but the AsyncView is kept
 * between two reads. A failed read goes to the same view as an error message.
 */
#include "modules/cash_register/presentation/daily_summary_screen.h"

#include "korvel_register_shared/money.h"
#include "modules/cash_register/application/register_report.h"
#include "modules/cash_register/presentation/register_report_screen.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "repositories/cash_register_repository.h"
#include "repositories/user_repository.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/scrolling_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Turns the day's totals into label and amount pairs, in the order they are printed. Eight lines
// are there on any day; those for other methods, dollars, cash refunds and returns appear only
// above zero, so a day without them stays short.
std::vector<ReportLine> dayLines(const DailySummaryScreen::Day& day)
{
    const RegisterTotals& t = day.totals;
    std::vector<ReportLine> lines {{QStringLiteral("Efectivo esperado total"), Money::format(day.expectedCash)},
                                   {QStringLiteral("Ventas efectivo"), Money::format(t.cashSalesCents)},
                                   {QStringLiteral("Ventas tarjeta"), Money::format(t.cardSalesCents)}};
    if (t.otherSalesCents > 0)
        lines.push_back({QStringLiteral("Ventas en otro método"), Money::format(t.otherSalesCents)});
    if (t.dollarSalesCents > 0)
        lines.push_back({QStringLiteral("Ventas en dólares"), Money::format(t.dollarSalesCents)});
    lines.push_back({QStringLiteral("Entradas de dinero"), Money::format(t.cashInCents)});
    lines.push_back({QStringLiteral("Salidas de dinero"), Money::format(t.cashOutCents)});
    if (t.refundCashCents > 0)
        lines.push_back({QStringLiteral("Reembolsos en efectivo"), Money::format(t.refundCashCents)});
    // The stored total already has the returns taken off, so the gross figure adds them back. With
    // totalSoldCents at 95000 and returnedSalesCents at 5000, this line formats 100000 and the net
    // line below formats 95000.
    lines.push_back({QStringLiteral("Venta bruta"), Money::format(t.totalSoldCents + t.returnedSalesCents)});
    if (t.returnedSalesCents > 0)
        lines.push_back({QStringLiteral("Devoluciones y cancelaciones"), Money::format(t.returnedSalesCents)});
    lines.push_back({QStringLiteral("Resultado neto"), Money::format(t.totalSoldCents), true});
    // A number of sales, not an amount, so it does not go through Money::format.
    lines.push_back({QStringLiteral("Ventas realizadas"), QString::number(t.salesCount)});
    return lines;
}

} // namespace

DailySummaryScreen::DailySummaryScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _view(new AsyncView)
{
    setObjectName(QStringLiteral("dailySummaryScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_view);
    // Today's midnight is fixed when the screen is built, like the day it shows. Behind another tab it
    // reads nothing: every sale writes its tables.
    services.db().watchWhileShown<Day>(
        CashRegisterRepository::totalsTables() + UserRepository::watchedTables(), this,
        [](Repositories& repositories) {
            CashRegisterRepository& registers = repositories.cashRegisters();
            Day day;
            // The loop variable is not const because the shift is moved into its row at the end of
            // the pass. Its id and openedBy must be read before that move.
            for (CashRegister& shift : registers.todayRegistersAll(registers.todayStart())) {
                // The opener may not be found; the shift still gets its row, with a dash in place
                // of the name.
                const std::optional<User> opener = repositories.users().getById(shift.openedBy);
                const RegisterTotals totals = registers.totals(shift.id);
                day.shifts.push_back({std::move(shift), totals, opener ? opener->name : QStringLiteral("—")});
            }
            // The day's figures come from their own queries and are not added up from the rows
            // above.
            day.totals = registers.dailyTotalsAll();
            day.expectedCash = registers.dailyExpectedCashAll();
            return day;
        },
        [this](const Day& day) { showDay(day); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

// Builds the page from scratch for the given Day and hands it to the view, so no widget has to be
// matched with an earlier shift.
void DailySummaryScreen::showDay(const Day& day)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // Without shifts the totals card is left out too, whatever day.totals holds.
    if (day.shifts.empty()) {
        auto* empty = new QLabel(QStringLiteral("Sin turnos abiertos hoy."));
        empty->setProperty("role", QStringLiteral("muted"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty);
    } else {
        layout->addWidget(reportSectionCard(
            {QStringLiteral("Totales del día (todas las cajas)"), ReportAccent::blue, dayLines(day)}));
        auto* heading = new QLabel(QStringLiteral("Ventas por turno"));
        heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
        layout->addWidget(heading);
        for (const ShiftRow& row : day.shifts)
            layout->addWidget(shiftRow(row));
        // Takes up the spare height, so the rows stay together at the top when there are few of
        // them.
        layout->addStretch();
    }
    QScrollArea* scroll = scrollingPage(content);
    _view->setContent(scroll);
    _view->showContent();
}

// Makes the row a single push button with its labels laid out inside, so a click on the card opens
// the report and the keyboard can reach it.
QWidget* DailySummaryScreen::shiftRow(const ShiftRow& row)
{
    const CashRegister& shift = row.shift;
    // The status picks the icon and whether a difference may show, while the title below goes by
    // closedAt.
    const bool open = shift.status == u"open";
    auto* card = new QPushButton;
    card->setObjectName(QStringLiteral("dailyShiftRow"));
    card->setProperty("card", true);
    card->setStyleSheet(QStringLiteral("QPushButton { min-height: 60px; }"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 8, 16, 8);
    auto* icon = new QLabel(open ? QStringLiteral("⌛") : QStringLiteral("✓"));
    icon->setStyleSheet(QStringLiteral("font-size: 18px; color: %1;")
                            .arg(open ? QStringLiteral("#ef6c00") : QStringLiteral("#2e7d32")));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    // A closed shift reads like "Ana · 09:05 - 17:30", a running one like "Ana · 09:05 (en
    // curso)". Both times are converted to local time first.
    QString title
        = row.openerName + QStringLiteral(" · ") + shift.openedAt.toLocalTime().toString(QStringLiteral("HH:mm"));
    title += shift.closedAt ? QStringLiteral(" - ") + shift.closedAt->toLocalTime().toString(QStringLiteral("HH:mm"))
                            : QStringLiteral(" (en curso)");
    auto* titleLabel = new QLabel(title);
    titleLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    QString subtitle = QStringLiteral("Vendido: ") + Money::format(row.totals.totalSoldCents);
    // The difference needs a closed shift and a stored value, which also makes the dereferences
    // below valid.
    const bool showDifference = !open && shift.differenceCents;
    if (showDifference)
        subtitle += QStringLiteral(" · Diferencia: ") + Money::format(*shift.differenceCents);
    auto* subtitleLabel = new QLabel(subtitle);
    // A shortage and a surplus both get the warning colour; a difference of exactly 0 is shown but
    // stays muted.
    if (showDifference && *shift.differenceCents != 0)
        subtitleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(toneColour(ReportTone::warning).name()));
    else
        subtitleLabel->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    // The shift is captured as a copy: the Day that the row refers to need not live until the
    // click.
    connect(card, &QPushButton::clicked, this, [this, shift] { RegisterReportScreen::push(this, _services, shift); });
    return card;
}

} // namespace korvel
