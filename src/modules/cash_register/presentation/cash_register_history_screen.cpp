/*
 * Shows closed shifts as a list that can be narrowed to one day. A database watch delivers the
 * whole history, which is kept in _history, while the chosen day is kept in _pickedDay. Both a new
 * history and a new day end in showHistory(), which hands the two to the model and picks between
 * the list and the empty text. Changing the day therefore needs no new database read.
 */
#include "modules/cash_register/presentation/cash_register_history_screen.h"

#include "modules/cash_register/presentation/register_report_screen.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "modules/cash_register/presentation/shift_history_list_model.h"
#include "repositories/cash_register_repository.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/menu_row_delegate.h"
#include "shared/widgets/row_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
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
    , _list(new QListView)
    , _model(new ShiftHistoryListModel(this))
    , _empty(new QLabel)
{
    // Both branches must set the layout, since the filter row and the view are added to it below.
    // When embedded, the screen builds a plain layout itself; otherwise setUpPage() supplies one
    // along with the title.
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
    // Focus given to the screen as a whole lands on the day button.
    setFocusProxy(_dayChip);
    connect(_dayChip, &QPushButton::clicked, this, &CashRegisterHistoryScreen::pickDay);
    connect(_clearDay, &QToolButton::clicked, this, [this] { setPickedDay(std::nullopt); });

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    _list->setObjectName(QStringLiteral("shiftHistoryList"));
    auto* rows = new MenuRowDelegate(_list);
    rows->setMenuShown(false);
    setUpRowList(_list, _model, rows);
    // The list and the empty label take the same stretch in one layout. showHistory() shows
    // exactly one of them, so whichever is visible fills the space.
    contentLayout->addWidget(_list, 1);
    _empty->setObjectName(QStringLiteral("emptyHistoryLabel"));
    _empty->setProperty("role", QStringLiteral("muted"));
    _empty->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(_empty, 1);
    _view->setContent(content);
    // The model answers with an optional, so activating a row that stands for no shift opens
    // nothing.
    openRowsOnActivation(_list, this, [this](int row) {
        if (const std::optional<CashRegister> shift = _model->shift(row))
            RegisterReportScreen::push(this, _services, *shift);
    });
    // A tab behind others builds and reads nothing until it is seen.
    services.db().watchWhileShown<std::vector<CashRegister>>(
        CashRegisterRepository::registerTables(), this,
        [](Repositories& repositories) { return repositories.cashRegisters().allHistory(); },
        [this](const std::vector<CashRegister>& history) {
            // The copy lets setPickedDay() filter again later without waiting for the watch.
            _history = history;
            showHistory();
        },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

// Updates the chip, the clear button and the list together. For 5 March 2024 the chip reads
// "05/03/2024" and the clear button appears; with no day the chip returns to its prompt and the
// button hides.
void CashRegisterHistoryScreen::setPickedDay(const std::optional<QDate>& day)
{
    _pickedDay = day;
    _dayChip->setText(day ? day->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("Buscar un día"));
    _clearDay->setVisible(day.has_value());
    showHistory();
}

void CashRegisterHistoryScreen::pickDay()
{
    // Days run from 1 January five years back up to today: on 10 June 2025 the first one is 1
    // January 2020. The picker starts on the day already chosen, or on today if there is none.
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
    // A day may be set before the first history arrives. It stays in _pickedDay and is applied
    // when the watch delivers.
    if (!_history)
        return;
    _model->setHistory(*_history, _pickedDay);
    // Counted after the day filter, so a day without closings gives the empty text even when other
    // days have some.
    const bool empty = _model->shiftCount() == 0;
    _empty->setText(_pickedDay ? QStringLiteral("Sin cortes el ") + _pickedDay->toString(QStringLiteral("dd/MM/yyyy"))
                            + QLatin1Char('.')
                               : QStringLiteral("Sin cortes registrados todavía."));
    _empty->setVisible(empty);
    _list->setVisible(!empty);
    _view->showContent();
}

} // namespace korvel
