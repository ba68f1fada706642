/*
 * Shows today's sales, the profit, best sellers and cashiers of a date range, and the products low
 * on stock, and exports the range as CSV. A picked range goes through setRange() to loadRange(),
 * which asks the report caches for three answers that fill their sections independently. Each load
 * takes a new generation number, and answers carrying an older one are dropped. The figures and
 * bounds on screen are also kept in members, which exportCsv() hands to the CSV writer. Today's
 * totals and the low stock do not depend on the range and are read on their own.
 */
#include "modules/reports/presentation/range_reports_tab.h"

#include "korvel_register_shared/money.h"
#include "modules/reports/application/report_csv.h"
#include "modules/reports/application/report_quantity_text.h"
#include "modules/reports/presentation/report_refresh.h"
#include "modules/reports/presentation/report_tab_parts.h"
#include "repositories/cash_register_repository.h"
#include "services/app_services.h"
#include "services/report_caches.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/date_range_dialog.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/shortcut_registry.h"
#include "shared/widgets/snack_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

namespace korvel {

namespace {

// The export writes the same list that is shown, so this also caps the best sellers in the CSV
// file.
constexpr int TopProductsLimit = 10;

/** A small label over a large value; the value label carries @p objectName. */
QWidget* stat(const QString& label, const QString& value, const QString& objectName, const QColor& colour = {})
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QLabel(label);
    caption->setProperty("role", QStringLiteral("muted"));
    auto* figure = new QLabel(value);
    figure->setObjectName(objectName);
    QString style = QStringLiteral("font-size: 22px; font-weight: 800;");
    // Without a colour the default QColor is invalid, and the figure keeps the text colour it
    // would have anyway.
    if (colour.isValid())
        style += QStringLiteral(" color: %1;").arg(colour.name());
    figure->setStyleSheet(style);
    layout->addWidget(caption);
    layout->addWidget(figure);
    return box;
}

/** One row of a list: a leading mark, the name over its detail, and an amount at the right. */
QFrame* listRow(QWidget* lead, const QString& name, const QString& detail, const QString& amount,
                const QString& objectName, const QColor& detailColour = {})
{
    auto* layout = new QHBoxLayout;
    layout->addWidget(lead);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* nameLabel = new QLabel(name);
    nameLabel->setObjectName(QStringLiteral("rowNameLabel"));
    nameLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    nameLabel->setWordWrap(true);
    auto* detailLabel = new QLabel(detail);
    detailLabel->setObjectName(QStringLiteral("rowDetailLabel"));
    if (detailColour.isValid())
        detailLabel->setStyleSheet(QStringLiteral("color: %1;").arg(detailColour.name()));
    else
        detailLabel->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(nameLabel);
    texts->addWidget(detailLabel);
    layout->addLayout(texts, 1);
    // An empty amount leaves the right side out altogether, as the low stock rows do.
    if (!amount.isEmpty()) {
        auto* amountLabel = new QLabel(amount);
        amountLabel->setObjectName(QStringLiteral("rowAmountLabel"));
        amountLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
        layout->addWidget(amountLabel);
    }
    return reportCard(layout, objectName);
}

// A centred mark of fixed size. The callers that draw a circle use a border radius of 16px, half
// of this 32 pixel side, so the two must change together.
QLabel* glyph(const QString& text, const QString& style)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(32, 32);
    label->setStyleSheet(style);
    return label;
}

/** A column of rows, or the empty text when there are none. */
QWidget* listOrEmpty(const std::vector<QWidget*>& rows, const QString& emptyText)
{
    // The rows come in without a parent; adding them to this layout makes the box their owner, so
    // they go when the box is deleted.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    if (rows.empty())
        layout->addWidget(emptyListLabel(emptyText));
    for (QWidget* row : rows)
        layout->addWidget(row);
    return box;
}

// A checkable button flips its own mark on a click, before clicked() is emitted. The click
// handlers therefore lead to code that sets the marks again.
QPushButton* chip(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setProperty("outlined", true);
    button->setCheckable(true);
    button->setStyleSheet(chipStyle());
    return button;
}

} // namespace

// The parts that later code updates are created here without a parent and get their owner when the
// layouts below take them in. The titles start empty because loadRange() writes them together with
// the range's label.
RangeReportsTab::RangeReportsTab(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _todayView(new AsyncView)
    , _sevenDays(chip(QStringLiteral("Últimos 7 días"), QStringLiteral("lastSevenDaysChip")))
    , _thirtyDays(chip(QStringLiteral("Últimos 30 días"), QStringLiteral("lastThirtyDaysChip")))
    , _customRange(chip(QStringLiteral("Personalizado..."), QStringLiteral("customRangeChip")))
    , _rangeProgress(reportNote(QString(), QStringLiteral("rangeProgressLabel")))
    , _profitNote(reportNote(QString(), QStringLiteral("profitNoteLabel")))
    , _profitView(new AsyncView)
    , _topTitle(reportTitle(QString(), QStringLiteral("topProductsTitleLabel")))
    , _topView(new AsyncView)
    , _cashiersTitle(reportTitle(QString(), QStringLiteral("cashiersTitleLabel")))
    , _cashiersView(new AsyncView)
    , _lowStockView(new AsyncView)
    , _export(new BusyButton(QStringLiteral("Exportar CSV")))
{
    setObjectName(QStringLiteral("rangeReportsTab"));
    _todayView->setObjectName(QStringLiteral("todayView"));
    _profitView->setObjectName(QStringLiteral("profitView"));
    _topView->setObjectName(QStringLiteral("topProductsView"));
    _cashiersView->setObjectName(QStringLiteral("cashiersView"));
    _lowStockView->setObjectName(QStringLiteral("lowStockView"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(10);
    column->addWidget(reportTitle(QStringLiteral("Ventas de hoy")));
    column->addWidget(_todayView);
    column->addWidget(buildRangeSelector());
    column->addWidget(_rangeProgress);
    column->addWidget(reportTitle(QStringLiteral("Ganancia")));
    column->addWidget(_profitNote);
    column->addWidget(_profitView);
    column->addWidget(_topTitle);
    column->addWidget(_topView);
    column->addWidget(_cashiersTitle);
    column->addWidget(_cashiersView);
    column->addWidget(reportTitle(QStringLiteral("Stock bajo")));
    column->addWidget(reportNote(QStringLiteral("Productos con stock mínimo configurado que ya lo alcanzaron.")));
    column->addWidget(_lowStockView);
    _export->setObjectName(QStringLiteral("exportCsvButton"));
    setButtonIcon(_export, style()->standardIcon(QStyle::SP_ArrowDown));
    _export->setToolTip(QStringLiteral("Exportar CSV (Ctrl+E)"));
    column->addWidget(_export, 0, Qt::AlignLeft);
    column->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingPage(content));
    // Focus given to the tab goes to the chip of the default range.
    setFocusProxy(_thirtyDays);

    connect(_export, &QPushButton::clicked, this, &RangeReportsTab::exportCsv);
    // The button sits at the foot of a long column: the key reaches it wherever the page is scrolled.
    services.shortcuts().bind(QKeyCombination(Qt::ControlModifier, Qt::Key_E), ShortcutScope::Frame, this,
                              QStringLiteral("Reportes: Exportar CSV"), [this] {
                                  // The key does not go through the button, so the checks inside
                                  // exportCsv() are what stop an export without figures or a
                                  // second one while the first still runs.
                                  exportCsv();
                                  return true;
                              });
    // Read when first shown; after a change, marked out of date and read again once the till is quiet.
    auto* refresh = new ReportRefresh(this, services.reportCaches(), [this] {
        // Today's sales are not part of this refresh; showEvent() reads them.
        loadRange();
        loadLowStock();
    });
    connect(refresh, &ReportRefresh::outOfDate, this, [this] {
        // This notice borrows the progress label. The next loadRange() replaces the text through
        // showRangeProgress(), which hides the label once all three parts are in.
        _rangeProgress->setText(
            QStringLiteral("Hubo cambios desde este cálculo: el reporte se actualiza cuando la caja esté libre."));
        _rangeProgress->setVisible(true);
    });
}

// Fills the low stock section. The list has no dates, so picking another range does not read it
// again and its answers need no generation check.
void RangeReportsTab::loadLowStock()
{
    whenAnswered(
        _services.reportCaches().lowStockProducts(), this,
        [this](const std::vector<LowStockProduct>& products) { showLowStock(products); },
        [this](const KorvelError& error) { _lowStockView->showError(error.message()); });
}

// Lays out the three range chips and connects them. The presets load at once, while the third chip
// first opens a dialog.
QWidget* RangeReportsTab::buildRangeSelector()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    setButtonIcon(_customRange, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    layout->addWidget(_sevenDays);
    layout->addWidget(_thirtyDays);
    layout->addWidget(_customRange);
    layout->addStretch();
    connect(_sevenDays, &QPushButton::clicked, this, [this] { pickPreset(7); });
    connect(_thirtyDays, &QPushButton::clicked, this, [this] { pickPreset(30); });
    connect(_customRange, &QPushButton::clicked, this, &RangeReportsTab::pickCustomRange);
    return row;
}

void RangeReportsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Today's figures follow the day: read again whenever the tab comes back into view.
    loadToday();
}

// Fixes the dates at the moment of the click. The default range is worked out from the current day
// at each load, but a preset keeps its first and last day when a refresh comes after midnight.
void RangeReportsTab::pickPreset(int days)
{
    setRange(ReportRange::lastDays(days, QDate::currentDate()));
}

void RangeReportsTab::pickCustomRange()
{
    // The click has just marked the chip. The mark is taken back at once, so closing the dialog
    // without a choice leaves the chips as they were.
    _customRange->setChecked(false);
    const QDate today = QDate::currentDate();
    // Stays empty for the default range, so the dialog gets a first and last day only when the
    // user has picked a range before.
    std::optional<std::pair<QDate, QDate>> initial;
    if (_range.isChosen())
        initial = std::pair {*_range.first(), *_range.last()};
    // With today in 2025, the first date passed is 1 January 2020.
    auto* dialog = new DateRangeDialog(QDate(today.year() - 5, 1, 1), today, initial, this);
    // open() returns at once and no member keeps the pointer, so the dialog has to delete itself
    // when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &DateRangeDialog::rangeChosen, this,
            [this](QDate first, QDate last) { setRange(ReportRange(first, last)); });
    dialog->open();
}

// The range is stored before the load because loadRange() takes its bounds, its label and the chip
// marks from _range. Picking the same range again still loads it.
void RangeReportsTab::setRange(const ReportRange& range)
{
    _range = range;
    loadRange();
}

// Reads the day's totals of this device straight from the database, not through the report caches.
// Nothing is cleared first, unlike in loadRange(), and each answer builds a new card.
void RangeReportsTab::loadToday()
{
    // Copied into the read, so that the query needs nothing from this widget while it runs.
    const QString device = _services.deviceId();
    _services.db()
        .read([device](Repositories& r) { return r.cashRegisters().dailyTotals(device); })
        .then(this,
              [this](const RegisterTotals& totals) {
                  auto* layout = new QHBoxLayout;
                  layout->setSpacing(48);
                  layout->addWidget(stat(QStringLiteral("Total vendido"), Money::format(totals.totalSoldCents),
                                         QStringLiteral("todayTotalLabel")));
                  layout->addWidget(stat(QStringLiteral("Ventas"), QString::number(totals.salesCount),
                                         QStringLiteral("todaySalesLabel")));
                  layout->addStretch();
                  _todayView->setContent(reportCard(layout, QStringLiteral("todayCard")));
                  _todayView->showContent();
              })
        .orElse(this, [this](const KorvelError& error) { _todayView->showError(error.message()); });
}

// Starts a fresh load of the three range sections, for a new range or after a refresh. Old results
// are dropped and the count is reset before the requests go out, so what arrives afterwards
// belongs to this load alone.
void RangeReportsTab::loadRange()
{
    // Example: the load for 7 days is number 4 and the user then picks 30 days, number 5. A late
    // answer still carries 4, no longer matches the member and is ignored.
    const int generation = ++_generation;
    const QDate today = QDate::currentDate();
    // Kept as members so that the export names the bounds these figures were requested with, even
    // if the day has changed since.
    _from = _range.from(today);
    _to = _range.to(today);
    const QDateTime from = _from;
    const QDateTime to = _to;
    const QString label = _range.label();
    // A click may have flipped a chip, so the marks are set again from the range; without a chosen
    // range the thirty-day chip is the marked one.
    _sevenDays->setChecked(false);
    _thirtyDays->setChecked(!_range.isChosen());
    _customRange->setChecked(false);
    _customRange->setText(_range.isChosen() ? QStringLiteral("Cambiar rango") : QStringLiteral("Personalizado..."));
    // The label opens a sentence here: "Últimos 30 días.", not "últimos".
    _profitNote->setText(QStringLiteral("Ingresos menos costo de lo vendido en el rango. ") + label.left(1).toUpper()
                         + label.mid(1) + QLatin1Char('.'));
    _topTitle->setText(QStringLiteral("Productos más vendidos (") + label + QLatin1Char(')'));
    _cashiersTitle->setText(QStringLiteral("Desempeño por cajero (") + label + QLatin1Char(')'));
    // While any of the three is empty exportCsv() does nothing. A part that fails stays empty, so
    // the export remains blocked until a later load brings all three.
    _profit.reset();
    _topProducts.reset();
    _cashiers.reset();
    // The figures of the range before go at once, so that each part's progress shows right under its
    // title instead of in the middle of the room the old list took, below the window's edge.
    for (AsyncView* view : {_profitView, _topView, _cashiersView}) {
        view->setContent(nullptr);
        view->showLoading();
    }
    _rangePartsDone = 0;
    showRangeProgress();

    ReportCaches& caches = _services.reportCaches();
    // The number is captured by value and compared with the member only when an answer arrives,
    // which tells whether a newer load has started meanwhile.
    const auto current = [this, generation] { return generation == _generation; };
    // A failed part counts as done too; otherwise the progress line would stay up beside the
    // error.
    whenAnswered(
        caches.profitSummary(from, to), this,
        [this, current](const ProfitSummary& profit) {
            if (current()) {
                showProfit(profit);
                rangePartDone();
            }
        },
        [this, current](const KorvelError& error) {
            if (current()) {
                _profitView->showError(error.message());
                rangePartDone();
            }
        });
    // The limit sits between the two bounds here, unlike in the other two requests.
    whenAnswered(
        caches.topSellingProducts(from, TopProductsLimit, to), this,
        [this, current](const std::vector<TopSellingProduct>& products) {
            if (current()) {
                showTopProducts(products);
                rangePartDone();
            }
        },
        [this, current](const KorvelError& error) {
            if (current()) {
                _topView->showError(error.message());
                rangePartDone();
            }
        });
    // The third answer may come before the others: each fills its own section, and the count does
    // not depend on the order.
    whenAnswered(
        caches.salesByCashier(from, to), this,
        [this, current](const std::vector<CashierPerformance>& cashiers) {
            if (current()) {
                showCashiers(cashiers);
                rangePartDone();
            }
        },
        [this, current](const KorvelError& error) {
            if (current()) {
                _cashiersView->showError(error.message());
                rangePartDone();
            }
        });
}

// Callers check the generation first, so an answer from an earlier range does not move the count
// of the present one.
void RangeReportsTab::rangePartDone()
{
    ++_rangePartsDone;
    showRangeProgress();
}

void RangeReportsTab::showRangeProgress()
{
    // Must equal the number of requests loadRange() makes. If it is too low the line vanishes
    // early, and if too high it never goes away.
    constexpr int parts = 3;
    // After two answers the line reads "2 de 3"; the third makes 3 < 3 false and hides it.
    _rangeProgress->setVisible(_rangePartsDone < parts);
    _rangeProgress->setText(
        QStringLiteral("Calculando el reporte del rango: %1 de %2 partes listas.").arg(_rangePartsDone).arg(parts));
}

// Keeps the summary for the export and draws it. The gain is worked out from revenue and cost, as
// in the CSV: 50000 and 62000 cents give −12000, shown in the loss colour, while a gain of exactly
// 0 takes the gain colour.
void RangeReportsTab::showProfit(const ProfitSummary& profit)
{
    _profit = profit;
    const qint64 gain = profit.revenueCents - profit.costCents;
    const std::optional<double> margin = profit.marginPercent();
    auto* figures = new QHBoxLayout;
    figures->addWidget(
        stat(QStringLiteral("Ingresos"), Money::format(profit.revenueCents), QStringLiteral("revenueValueLabel")));
    figures->addWidget(
        stat(QStringLiteral("Costo"), Money::format(profit.costCents), QStringLiteral("costValueLabel")));
    figures->addWidget(stat(QStringLiteral("Ganancia"), Money::format(gain), QStringLiteral("profitValueLabel"),
                            gain < 0 ? ReportColours::loss() : ReportColours::gain()));
    // A margin without a value shows as a dash here, where the CSV file has N/D.
    figures->addWidget(stat(QStringLiteral("Margen"),
                            margin ? QString::number(*margin, 'f', 1) + QLatin1Char('%') : QStringLiteral("—"),
                            QStringLiteral("marginValueLabel")));
    // The view takes a single widget, so the card and the optional warning share this box.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(reportCard(figures, QStringLiteral("profitCard")));
    if (profit.itemsWithoutCost > 0) {
        auto* warning = new QLabel(QString::number(profit.itemsWithoutCost)
                                   + QStringLiteral(" renglón(es) vendidos sin costo capturado — no se contaron en la"
                                                    " ganancia."));
        warning->setObjectName(QStringLiteral("costWarningLabel"));
        warning->setWordWrap(true);
        warning->setStyleSheet(QStringLiteral("color: %1;").arg(ReportColours::caution().name()));
        layout->addWidget(warning);
    }
    _profitView->setContent(box);
    _profitView->showContent();
}

void RangeReportsTab::showTopProducts(const std::vector<TopSellingProduct>& products)
{
    // An empty list is stored as well: it counts as an answer, so a range without sales can still
    // be exported.
    _topProducts = products;
    std::vector<QWidget*> rows;
    int position = 0;
    for (const TopSellingProduct& product : products) {
        // Ranks follow the order in which the products arrive, and the increment comes first, so
        // the first row reads 1. Nothing is sorted here.
        QLabel* badge = glyph(QString::number(++position),
                              QStringLiteral("border-radius: 16px; background: palette(highlight);"
                                             " color: palette(highlighted-text); font-weight: 700;"));
        rows.push_back(listRow(badge, product.productName,
                               reportQuantityText(product.quantitySold) + QStringLiteral(" vendidos"),
                               Money::format(product.revenueCents), QStringLiteral("topProductRow")));
    }
    _topView->setContent(listOrEmpty(rows, QStringLiteral("Sin ventas en este periodo.")));
    _topView->showContent();
}

// Keeps the list for the export and draws a row for each cashier in the order received.
void RangeReportsTab::showCashiers(const std::vector<CashierPerformance>& cashiers)
{
    _cashiers = cashiers;
    std::vector<QWidget*> rows;
    for (const CashierPerformance& cashier : cashiers) {
        // The mark is the first letter of the name in upper case; an empty name leaves the circle
        // empty.
        QLabel* initial
            = glyph(cashier.cashierName.left(1).toUpper(),
                    QStringLiteral("border-radius: 16px; border: 1px solid palette(mid); font-weight: 700;"));
        rows.push_back(listRow(initial, cashier.cashierName,
                               QString::number(cashier.salesCount) + QStringLiteral(" venta(s)"),
                               Money::format(cashier.revenueCents), QStringLiteral("cashierRow")));
    }
    _cashiersView->setContent(listOrEmpty(rows, QStringLiteral("Sin ventas en este periodo.")));
    _cashiersView->showContent();
}

// Only draws the list and keeps no copy, because the CSV report has no low stock section.
void RangeReportsTab::showLowStock(const std::vector<LowStockProduct>& products)
{
    std::vector<QWidget*> rows;
    for (const LowStockProduct& product : products) {
        // A stock of 1.5 with a minimum of 3 reads "1.50 / mín. 3". The amount is passed empty, so
        // the row has nothing at its right.
        rows.push_back(listRow(
            glyph(QStringLiteral("⚠"), QStringLiteral("font-size: 18px; color: %1;").arg(ReportColours::loss().name())),
            product.productName,
            reportQuantityText(product.stockQuantity) + QStringLiteral(" / mín. ")
                + reportQuantityText(product.minStockQuantity),
            QString(), QStringLiteral("lowStockRow"), ReportColours::loss()));
    }
    _lowStockView->setContent(listOrEmpty(rows, QStringLiteral("Nada por debajo de su mínimo configurado.")));
    _lowStockView->showContent();
}

// Writes the range on screen to a CSV file, from the button or from Ctrl+E, and reports the path
// or the error in a snack bar.
void RangeReportsTab::exportCsv()
{
    // Only what is on screen is exported: nothing until the three answers of the range are there.
    if (!_profit || !_topProducts || !_cashiers || _export->isBusy())
        return;
    // A copy of the figures and their bounds, so picking another range while the file is being
    // written does not alter it.
    const ReportCsv::Input input {_from, _to, *_profit, *_topProducts, *_cashiers};
    // When this is empty, ReportCsv::write() falls back to the user's Documents folder.
    const QString folder = _documentsFolder;
    // Set before the job starts and cleared in both outcomes below. If either left it on, the busy
    // check above would refuse each later export.
    _export->setBusy(true, QStringLiteral("Exportando..."));
    // The repositories go unused, as the file is built from figures already loaded. The time in
    // the file name is taken when the job runs, not at the click.
    _services.db()
        .readBulk([input, folder](Repositories&) { return ReportCsv::write(input, QDateTime::currentDateTime(), folder); })
        .then(this,
              [this](const QString& path) {
                  _export->setBusy(false);
                  SnackBar::show(this, QStringLiteral("Reporte exportado a:\n") + path);
              })
        .orElse(this, [this](const KorvelError& error) {
            _export->setBusy(false);
            SnackBar::showError(this, QStringLiteral("No se pudo exportar: ") + error.message());
        });
}

} // namespace korvel
