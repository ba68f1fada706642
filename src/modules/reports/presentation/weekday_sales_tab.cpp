/*
 * Ranks the best-selling products of one weekday over a number of weeks, and opens a chart inside
 * the card that is pressed. Choosing a day or a number of weeks leads to load(), which stores the
 * answer in _ranking and calls showRanking(). toggleProduct() changes only _expanded and draws
 * again from the stored ranking. Each drawing replaces the whole content, so what must survive it,
 * the open product and the ranking, lives in members and not in the cards.
 */
#include "modules/reports/presentation/weekday_sales_tab.h"

#include "modules/reports/application/report_quantity_text.h"
#include "modules/reports/presentation/report_refresh.h"
#include "modules/reports/presentation/report_tab_parts.h"
#include "modules/reports/presentation/weekday_chart.h"
#include "services/app_services.h"
#include "services/report_caches.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/scrolling_page.h"

#include <QButtonGroup>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

namespace {

// Indexed by weekday - 1, like weekdayName(), but in the plural form that the ranking title needs.
const QString pluralDayNames[] = {QStringLiteral("lunes"),   QStringLiteral("martes"), QStringLiteral("miércoles"),
                                  QStringLiteral("jueves"),  QStringLiteral("viernes"), QStringLiteral("sábados"),
                                  QStringLiteral("domingos")};
// Must keep the order of the labels given to _weeksChoice, since the chosen index is looked up
// here; index 1, selected at the start, is 4 weeks.
const int weekChoices[] = {2, 4, 8};

} // namespace

WeekdaySalesTab::WeekdaySalesTab(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _weekday(QDate::currentDate().dayOfWeek())
    , _days(new QButtonGroup(this))
    , _weeksChoice(new SegmentedChoice({QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8")}, 1,
                                       QStringLiteral("weeksChoice")))
    , _view(new AsyncView)
{
    setObjectName(QStringLiteral("weekdaySalesTab"));
    _view->setObjectName(QStringLiteral("weekdayRankingView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);

    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (int day = 1; day <= 7; ++day) {
        auto* chip = new QPushButton(weekdayName(day));
        chip->setObjectName(QStringLiteral("weekdayChip%1").arg(day));
        chip->setProperty("outlined", true);
        chip->setCheckable(true);
        chip->setStyleSheet(chipStyle());
        chip->setChecked(day == _weekday);
        // The button's id is the weekday itself, 1 for Monday to 7 for Sunday as in
        // QDate::dayOfWeek(), so idClicked can be connected straight to setWeekday().
        _days->addButton(chip, day);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();
    QScrollArea* chipScroll = scrollingPage(chips);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidgetResizable(true);
    // The height is taken after the chips are in place, as it comes from their size hint; the 16
    // extra pixels leave room for the horizontal scroll bar.
    chipScroll->setFixedHeight(chips->sizeHint().height() + 16);
    layout->addWidget(chipScroll);

    auto* weeksRow = new QHBoxLayout;
    weeksRow->addWidget(new QLabel(QStringLiteral("Semanas analizadas: ")));
    weeksRow->addWidget(_weeksChoice, 1);
    layout->addLayout(weeksRow);
    layout->addWidget(_view, 1);
    setFocusProxy(_days->button(_weekday));

    // idClicked comes from clicks and not from setChecked(), so the setChecked() in setWeekday()
    // does not call it again.
    connect(_days, &QButtonGroup::idClicked, this, &WeekdaySalesTab::setWeekday);
    connect(_weeksChoice, &SegmentedChoice::chosen, this, [this](int index) { setWeeks(weekChoices[index]); });
    // Read when first shown, and again after changes once the till is quiet (ReportRefresh).
    new ReportRefresh(this, services.reportCaches(), [this] { load(); });
}

void WeekdaySalesTab::setWeekday(int weekday)
{
    // Checks the chip when the call did not come from a click. An unknown id has no button and is
    // skipped here, but showRanking() still indexes by _weekday, so callers must pass 1 to 7.
    if (QAbstractButton* chip = _days->button(weekday))
        chip->setChecked(true);
    _weekday = weekday;
    // The open card belongs to the ranking of the previous day. setWeeks() keeps it instead, so a
    // product that is still ranked stays open with its chart over the new number of weeks.
    _expanded.reset();
    load();
}

void WeekdaySalesTab::setWeeks(int weeks)
{
    for (int i = 0; i < 3; ++i) {
        if (weekChoices[i] == weeks)
            _weeksChoice->choose(i);
    }
    // The selector is brought into line first, so it is right even when nothing needs to be read.
    if (_weeks == weeks)
        return;
    _weeks = weeks;
    load();
}

void WeekdaySalesTab::toggleProduct(const QString& productId)
{
    // An empty _expanded equals no id. With A open, pressing A closes it, while pressing B
    // replaces A, so one product at most is open.
    if (_expanded == productId)
        _expanded.reset();
    else
        _expanded = productId;
    // Draws from _ranking without asking for the ranking again; the chart of an opened card makes
    // its own request.
    showRanking();
    // The list was rebuilt: the keyboard stays on the card that was pressed.
    for (QPushButton* card : _view->findChildren<QPushButton*>(QStringLiteral("weekdayProductCard"))) {
        if (card->property("productId").toString() == productId)
            card->setFocus(Qt::OtherFocusReason);
    }
}

void WeekdaySalesTab::load()
{
    // The callbacks compare their copy with _generation, so when Monday and then Friday are
    // pressed quickly, a late Monday answer cannot replace Friday's list.
    const int generation = ++_generation;
    // Without a ranking showRanking() returns at once, so a toggle during the wait cannot put the
    // old list over the loading view.
    _ranking.reset();
    _view->showLoading();
    whenAnswered(
        _services.reportCaches().weekdayTopProducts(_weekday, _weeks), this,
        [this, generation](const std::vector<WeekdayTopProduct>& ranking) {
            if (generation != _generation)
                return;
            _ranking = ranking;
            showRanking();
        },
        [this, generation](const KorvelError& error) {
            if (generation == _generation)
                _view->showError(error.message());
        });
}

void WeekdaySalesTab::showRanking()
{
    if (!_ranking)
        return;
    const std::vector<WeekdayTopProduct>& ranking = *_ranking;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 8, 0, 8);
    const QString dayName = weekdayName(_weekday).toLower();
    if (ranking.empty()) {
        layout->addWidget(emptyListLabel(QStringLiteral("Todavía no hay ventas registradas en ") + dayName
                                         + QStringLiteral(" dentro del periodo. Con 2-3 semanas de ventas este"
                                                          " reporte se vuelve preciso.")));
    } else {
        // The number is the size of the ranking received: 7 products on weekday 6 give "Top 7 de
        // los sábados".
        layout->addWidget(reportTitle(QStringLiteral("Top %1 de los ").arg(ranking.size())
                                          + pluralDayNames[_weekday - 1],
                                      QStringLiteral("rankingTitleLabel")));
        // The warning needs every product to have fewer than two selling days: counts of 1, 1 and
        // 1 show it, while 1, 3 and 1 do not. all_of() would be true for an empty list, but that
        // case is handled above.
        const bool fewData = std::all_of(ranking.begin(), ranking.end(),
                                         [](const WeekdayTopProduct& product) { return product.sellingDays < 2; });
        if (fewData) {
            auto* note = new QLabel(QStringLiteral("Pocos datos todavía (1 semana o menos) — el promedio se vuelve"
                                                   " confiable con 2-3 semanas de ventas."));
            note->setObjectName(QStringLiteral("fewDataLabel"));
            note->setWordWrap(true);
            note->setStyleSheet(QStringLiteral("color: %1;").arg(ReportColours::caution().name()));
            layout->addWidget(note);
        }
        for (const WeekdayTopProduct& product : ranking)
            layout->addWidget(productCard(product));
        layout->addWidget(reportNote(QStringLiteral("“Última venta” es la hora promedio de la última venta de ese"
                                                    " producto en ese día — si el producto se agota, es la hora"
                                                    " aproximada del agotamiento.")));
    }
    layout->addStretch();
    _view->setContent(scrollingPage(content));
    _view->showContent();
}

QWidget* WeekdaySalesTab::productCard(const WeekdayTopProduct& product)
{
    const bool open = _expanded == product.productId;
    auto* card = new QPushButton;
    card->setObjectName(QStringLiteral("weekdayProductCard"));
    card->setProperty("card", true);
    // toggleProduct() finds the rebuilt card by this property, as the object name is shared by the
    // cards.
    card->setProperty("productId", product.productId);
    auto* layout = new QVBoxLayout(card);
    // The card grows with its lines and its chart (a button alone would size itself to its own text).
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->setContentsMargins(16, 10, 16, 10);
    auto* top = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(product.productName);
    name->setObjectName(QStringLiteral("weekdayNameLabel"));
    name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    auto* detail = new QLabel(QStringLiteral("Prom. ") + stockLabel(product.unit, product.averagePerDay())
                              + QStringLiteral(" por día · Última venta ~") + product.avgLastSaleLabel()
                              + QStringLiteral(" · %1 día(s) con venta").arg(product.sellingDays));
    detail->setObjectName(QStringLiteral("weekdayDetailLabel"));
    detail->setProperty("role", QStringLiteral("muted"));
    detail->setWordWrap(true);
    texts->addWidget(name);
    texts->addWidget(detail);
    top->addLayout(texts, 1);
    auto* arrow = new QLabel(open ? QStringLiteral("▲") : QStringLiteral("▼"));
    arrow->setObjectName(QStringLiteral("expandArrowLabel"));
    top->addWidget(arrow);
    layout->addLayout(top);
    // The chart requests its data when constructed, so it is created for the open card alone and
    // not for each product of the ranking.
    if (open)
        layout->addWidget(new WeekdayChart(_services, product.productId, product.unit, _weeks));
    // The click handler needs its own copy of the id: product refers to an element of _ranking,
    // which load() resets while the card may still exist.
    const QString id = product.productId;
    connect(card, &QPushButton::clicked, this, [this, id] { toggleProduct(id); });
    return card;
}

} // namespace korvel
