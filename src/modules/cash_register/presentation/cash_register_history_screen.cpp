#include "modules/cash_register/presentation/cash_register_history_screen.h"

#include "korvel_register_shared/money.h"
#include "modules/cash_register/application/register_report.h"
#include "modules/cash_register/presentation/register_report_screen.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "repositories/cash_register_repository.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/scrolling_page.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

CashRegisterHistoryScreen::CashRegisterHistoryScreen(AppServices& services, bool embedded, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _view(new AsyncView)
    , _dayChip(new QPushButton(QStringLiteral("Buscar un día")))
    , _clearDay(new QToolButton)
{
    QVBoxLayout* body = nullptr;
    if (embedded) {
        setObjectName(QStringLiteral("cashRegisterHistoryScreen"));
        body = new QVBoxLayout(this);
    } else {
        body = setUpPage(this, QStringLiteral("cashRegisterHistoryScreen"), QStringLiteral("Historial de cortes"));
    }
    auto* filter = new QHBoxLayout;
    _dayChip->setObjectName(QStringLiteral("pickDayButton"));
    _dayChip->setProperty("outlined", true);
    setButtonIcon(_dayChip, style()->standardIcon(QStyle::SP_FileDialogInfoView));
    _clearDay->setObjectName(QStringLiteral("clearDayButton"));
    _clearDay->setText(QStringLiteral("✕"));
    _clearDay->setToolTip(QStringLiteral("Ver todo el historial"));
    _clearDay->hide();
    filter->addWidget(_dayChip);
    filter->addWidget(_clearDay);
    filter->addStretch();
    body->addLayout(filter);
    body->addWidget(_view, 1);
    setFocusProxy(_dayChip);
    connect(_dayChip, &QPushButton::clicked, this, &CashRegisterHistoryScreen::pickDay);
    connect(_clearDay, &QToolButton::clicked, this, [this] { setPickedDay(std::nullopt); });

    services.db().watch<std::vector<CashRegister>>(
        CashRegisterRepository::registerTables(), this,
        [](Repositories& repositories) { return repositories.cashRegisters().allHistory(); },
        [this](const std::vector<CashRegister>& history) {
            _history = history;
            showHistory();
        },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

void CashRegisterHistoryScreen::setPickedDay(const std::optional<QDate>& day)
{
    _pickedDay = day;
    _dayChip->setText(day ? day->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("Buscar un día"));
    _clearDay->setVisible(day.has_value());
    showHistory();
}

void CashRegisterHistoryScreen::pickDay()
{
    const QDate today = QDate::currentDate();
    openDayPicker(this,
                  {.objectName = QStringLiteral("pickDayDialog"),
                   .title = QStringLiteral("Buscar un día"),
                   .firstDay = QDate(today.year() - 5, 1, 1),
                   .lastDay = today,
                   .selected = _pickedDay.value_or(today)},
                  [this](QDate day) { setPickedDay(day); });
}

void CashRegisterHistoryScreen::showHistory()
{
    if (!_history)
        return;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    std::optional<QDate> lastDay;
    for (const CashRegister& shift : *_history) {
        const QDate day = shift.openedAt.toLocalTime().date();
        if (_pickedDay && day != *_pickedDay)
            continue;
        if (!lastDay || day != *lastDay) {
            if (lastDay)
                layout->addSpacing(12);
            auto* heading = new QLabel(spanishDayHeading(day));
            heading->setObjectName(QStringLiteral("dayHeadingLabel"));
            heading->setProperty("role", QStringLiteral("muted"));
            heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
            layout->addWidget(heading);
            lastDay = day;
        }
        layout->addWidget(tile(shift));
    }
    if (!lastDay) {
        auto* empty = new QLabel(_pickedDay ? QStringLiteral("Sin cortes el ")
                                         + _pickedDay->toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('.')
                                            : QStringLiteral("Sin cortes registrados todavía."));
        empty->setObjectName(QStringLiteral("emptyHistoryLabel"));
        empty->setProperty("role", QStringLiteral("muted"));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty, 1);
    }
    layout->addStretch();
    QScrollArea* scroll = scrollingPage(content);
    _view->setContent(scroll);
    _view->showContent();
}

QWidget* CashRegisterHistoryScreen::tile(const CashRegister& shift)
{
    auto* card = new QPushButton;
    card->setObjectName(QStringLiteral("registerTile"));
    card->setProperty("card", true);
    // The theme's card rule sets no height; the tile's two lines need room.
    card->setStyleSheet(QStringLiteral("QPushButton { min-height: 64px; }"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 8, 16, 8);
    auto* texts = new QVBoxLayout;
    auto* title
        = new QLabel(reportDateTime(shift.openedAt) + QStringLiteral(" · Caja ") + shortDeviceId(shift.deviceId));
    title->setObjectName(QStringLiteral("registerTileTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* subtitle = new QLabel(QStringLiteral("Esperado: ") + Money::format(shift.expectedCashCents.value_or(0))
                                + QStringLiteral(" · Contado: ") + Money::format(shift.countedCashCents.value_or(0)));
    subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    const qint64 difference = shift.differenceCents.value_or(0);
    auto* value = new QLabel(difference == 0      ? QStringLiteral("Exacto")
                                 : difference < 0 ? Money::format(difference)
                                                  : QLatin1Char('+') + Money::format(difference));
    value->setObjectName(QStringLiteral("registerTileDifference"));
    const ReportTone tone = difference == 0 ? ReportTone::positive
        : difference < 0                    ? ReportTone::warning
                                            : ReportTone::accent;
    value->setStyleSheet(QStringLiteral("font-weight: 800; color: %1;").arg(toneColour(tone).name()));
    layout->addWidget(value);
    connect(card, &QPushButton::clicked, this, [this, shift] { RegisterReportScreen::push(this, _services, shift); });
    return card;
}

} // namespace korvel
