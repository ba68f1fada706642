/*
 * Builds the movement list with its filters and keeps it on one live search. The search field, the
 * two combo boxes and the date chips each change one part of the filter state, which
 * currentQuery() gathers into a query. Choices in the boxes and dates go through refresh() and
 * read at once, while typing goes through refreshAfterTyping() and waits for a pause. Answers come
 * back to showRows(), which fills the model and picks the list or the empty label; errors go to
 * the surrounding view.
 */
#include "modules/management/presentation/movement_history_screen.h"

#include "modules/management/presentation/movement_list_model.h"
#include "modules/management/presentation/movement_row_delegate.h"
#include "repositories/audit_log_repository.h"
#include "repositories/user_repository.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/date_range_dialog.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/focus_request.h"
#include "shared/widgets/sticky_search_focus.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QString dayFormat = QStringLiteral("dd/MM/yyyy");

/** The kinds offered under "Ver", in the order shown. */
const QList<std::pair<MovementFilter, QString>>& offeredFilters()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const QList<std::pair<MovementFilter, QString>> filters = {
        {MovementFilter::all, QStringLiteral("Todos")},
        {MovementFilter::sales, QStringLiteral("Ventas")},
        {MovementFilter::inventoryEntries, QStringLiteral("Entradas de inventario")},
        {MovementFilter::inventoryExits, QStringLiteral("Salidas de inventario")},
        {MovementFilter::inventoryAdjustments, QStringLiteral("Ajustes de inventario")},
        {MovementFilter::priceChanges, QStringLiteral("Cambios de precio")},
        {MovementFilter::productCreations, QStringLiteral("Altas de producto")},
    };
    return filters;
}

QDate firstSelectableDay()
{
    // On any day of 2025 this is 1 January 2020. It is worked out at each call, so a screen left
    // open over New Year moves on with the calendar.
    return QDate(QDate::currentDate().year() - 5, 1, 1);
}

} // namespace

// The order of the steps matters: buildFilters() and buildDateRow() create the boxes and chips
// that loadUsers() and setRange() write to, and the live search must exist before setRange(),
// which uses it straight away.
MovementHistoryScreen::MovementHistoryScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _range(DayRange {QDate::currentDate(), QDate::currentDate()})
    , _search(new QLineEdit)
    , _view(new AsyncView)
    , _model(new MovementListModel(this))
    , _list(new QListView)
    , _empty(new QLabel(QStringLiteral("Sin movimientos para este filtro.")))
{
    setObjectName(QStringLiteral("movementHistoryScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    _search->setObjectName(QStringLiteral("movementsSearchLineEdit"));
    _search->setPlaceholderText(QStringLiteral("Buscar por producto o motivo"));
    _search->setClearButtonEnabled(true);
    layout->addWidget(_search);
    layout->addWidget(buildFilters());
    layout->addWidget(buildDateRow());

    // Lines are painted by a delegate, only the visible ones: a long answer costs no widget per line.
    _list->setObjectName(QStringLiteral("movementsListView"));
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // The view may measure one line and take the rest as equal, which keeps a long list quick to
    // lay out. The delegate must therefore give every line the same height.
    _list->setUniformItemSizes(true);
    _list->setModel(_model);
    _list->setItemDelegate(new MovementRowDelegate(_list));
    _empty->setObjectName(QStringLiteral("movementsEmptyLabel"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setProperty("role", QStringLiteral("muted"));
    auto* content = new QStackedWidget;
    content->addWidget(_list);
    content->addWidget(_empty);
    // showRows() casts this content back to a QStackedWidget, so the two must change together.
    _view->setContent(content);
    layout->addWidget(_view, 1);
    setFocusProxy(_search);

    // The search keeps the keyboard, except while the person tabs through this screen's own filters.
    new StickySearchFocus(this, _search, [this] {
        // The answer is false only while the focus sits on a child of this screen other than the
        // search field. With no focused widget, or one outside this screen, it is true.
        QWidget* focused = QApplication::focusWidget();
        return !(focused && focused != _search && isAncestorOf(focused));
    });
    connect(&services.focusRequests().movementsSearchFocusRequest, &FocusRequest::requested, this, [this] {
        // Runs in a later turn of the event loop and tests visibility there: a screen hidden by
        // then must not pull the focus away from the one that replaced it.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                _search->setFocus();
        });
    });
    connect(_search, &QLineEdit::textChanged, this, &MovementHistoryScreen::refreshAfterTyping);

    _liveSearch = new PausedSearch<std::vector<MovementEntry>>(
        services.db(), this, [this](const std::vector<MovementEntry>& rows) { showRows(rows); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
    // Every sale writes movements: hidden behind the till, the list waits to be shown before it reads again.
    _liveSearch->pauseWhileHidden(this);
    loadUsers();
    // Also starts the first read, since setRange() ends in refresh(); it gives the chips their
    // first texts too.
    setRange(_range);
}

QWidget* MovementHistoryScreen::buildFilters()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    _kind = new QComboBox;
    _kind->setObjectName(QStringLiteral("movementKindComboBox"));
    // The enum value travels as item data, so the handler below does not depend on the order or
    // the wording of the labels.
    for (const auto& [filter, label] : offeredFilters())
        _kind->addItem(label, static_cast<int>(filter));
    _cashier = new QComboBox;
    _cashier->setObjectName(QStringLiteral("movementCashierComboBox"));
    // Carries no data on purpose: the invalid QVariant is what later reads as "no cashier chosen".
    // It must stay at index 0, because loadUsers() removes everything after it.
    _cashier->addItem(QStringLiteral("Todos"));
    for (auto [caption, box] :
         {std::pair {QStringLiteral("Ver"), _kind}, std::pair {QStringLiteral("Cajero"), _cashier}}) {
        auto* label = new QLabel(caption);
        label->setBuddy(box);
        layout->addWidget(label);
        layout->addWidget(box, 1);
    }
    // activated fires for a choice made by the person, not for setCurrentIndex(). That is why
    // loadUsers() can refill the cashier box without starting a search.
    connect(_kind, &QComboBox::activated, this, [this] {
        _filter = static_cast<MovementFilter>(_kind->currentData().toInt());
        refresh();
    });
    connect(_cashier, &QComboBox::activated, this, [this] {
        const QVariant id = _cashier->currentData();
        _userId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
        refresh();
    });
    return row;
}

QWidget* MovementHistoryScreen::buildDateRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    _dayChip = new QPushButton;
    _dayChip->setObjectName(QStringLiteral("movementDayChip"));
    _rangeChip = new QPushButton;
    _rangeChip->setObjectName(QStringLiteral("movementRangeChip"));
    _clearRange = new QToolButton;
    _clearRange->setObjectName(QStringLiteral("clearMovementRangeButton"));
    _clearRange->setText(QStringLiteral("✕"));
    _clearRange->setToolTip(QStringLiteral("Quitar filtro de fecha"));
    _clearRange->setAccessibleName(QStringLiteral("Quitar filtro de fecha"));
    layout->addWidget(_dayChip);
    layout->addWidget(_rangeChip);
    layout->addWidget(_clearRange);
    layout->addStretch();
    connect(_dayChip, &QPushButton::clicked, this, &MovementHistoryScreen::pickDay);
    connect(_rangeChip, &QPushButton::clicked, this, &MovementHistoryScreen::pickRange);
    connect(_clearRange, &QToolButton::clicked, this, [this] { setRange(std::nullopt); });
    return row;
}

void MovementHistoryScreen::loadUsers()
{
    _services.db().watch<std::vector<User>>(
        UserRepository::watchedTables(), this, [](Repositories& repositories) { return repositories.users().all(); },
        [this](const std::vector<User>& users) {
            // Remembered as an id before the items go, since removing them moves the current index
            // and a new list may place the same user elsewhere.
            const QVariant chosen = _cashier->currentData();
            while (_cashier->count() > 1)
                _cashier->removeItem(1);
            for (const User& user : users)
                _cashier->addItem(user.name, user.id);
            const int index = chosen.isValid() ? _cashier->findData(chosen) : 0;
            _cashier->setCurrentIndex(index < 0 ? 0 : index);
        });
}

std::pair<QDateTime, QDateTime> MovementHistoryScreen::rangeBounds(const DayRange& range)
{
    // From 3 to 5 March this gives the start of 3 March and the start of 6 March. startOfDay()
    // also copes with days whose midnight is skipped by a clock change, where it yields the first
    // moment that exists.
    return {range.first.startOfDay(), range.second.addDays(1).startOfDay()};
}

MovementQuery MovementHistoryScreen::currentQuery() const
{
    MovementQuery query;
    query.filter = _filter;
    query.query = _search->text();
    query.userId = _userId;
    // With no range chosen, from and to keep the defaults of MovementQuery.
    if (_range) {
        const auto [from, to] = rangeBounds(*_range);
        query.from = from;
        query.to = to;
    }
    return query;
}

void MovementHistoryScreen::setRange(std::optional<DayRange> range)
{
    // Accepts the ends in either order: 20 May to 10 May becomes 10 May to 20 May, so
    // rangeBounds() never gets an inverted range from here.
    if (range && range->second < range->first)
        std::swap(range->first, range->second);
    _range = range;
    // At most one chip shows dates. A range from 3 to 3 March labels the day chip, one from 3 to 5
    // March the range chip, and no range leaves both with their captions.
    const bool oneDay = _range && _range->first == _range->second;
    _dayChip->setText(oneDay ? _range->first.toString(dayFormat) : QStringLiteral("Un día"));
    _rangeChip->setText(_range && !oneDay ? _range->first.toString(dayFormat) + QStringLiteral(" – ")
                                + _range->second.toString(dayFormat)
                                          : QStringLiteral("Rango de fechas"));
    _clearRange->setVisible(_range.has_value());
    refresh();
}

std::function<std::vector<MovementEntry>(Repositories&)> MovementHistoryScreen::readMovements() const
{
    // The query is captured by value when the reader is made, so a read that runs later neither
    // touches the widgets nor mixes in newer filter choices. Each filter change therefore needs a
    // new reader.
    return [query = currentQuery()](Repositories& repositories) { return repositories.auditLog().movements(query); };
}

void MovementHistoryScreen::refresh()
{
    _liveSearch->searchNow(AuditLogRepository::movementsTables(), readMovements());
}

void MovementHistoryScreen::refreshAfterTyping()
{
    // Trimming serves this test only; the query receives the text as typed. Emptying the field
    // brings the unsearched list back without the typing pause.
    if (_search->text().trimmed().isEmpty()) {
        refresh();
        return;
    }
    _liveSearch->searchAfterPause(AuditLogRepository::movementsTables(), readMovements());
}

void MovementHistoryScreen::showRows(const std::vector<MovementEntry>& rows)
{
    // Set for an empty answer too, so no lines of the previous filter remain in the model behind
    // the label.
    _model->setEntries(rows);
    auto* stack = qobject_cast<QStackedWidget*>(_view->content());
    stack->setCurrentWidget(rows.empty() ? static_cast<QWidget*>(_empty) : _list);
    // Needed after each answer, because an earlier failure may have left the view showing its
    // error.
    _view->showContent();
}

void MovementHistoryScreen::pickDay()
{
    // Opens on the first day of the present range, or on today when there is none; days after
    // today lie outside the limits.
    openDayPicker(this,
                  {.objectName = QStringLiteral("movementDayDialog"),
                   .title = QStringLiteral("Elige un día"),
                   .calendarObjectName = QStringLiteral("movementCalendar"),
                   .firstDay = firstSelectableDay(),
                   .lastDay = QDate::currentDate(),
                   .selected = _range ? _range->first : QDate::currentDate()},
                  [this](QDate day) {
                      // Both ends are the same day, which setRange() recognises as a single day.
                      setRange(DayRange {day, day});
                  });
}

void MovementHistoryScreen::pickRange()
{
    auto* dialog = new DateRangeDialog(firstSelectableDay(), QDate::currentDate(), _range, this);
    // open() returns at once and the dialog outlives this function, so it has to delete itself
    // when closed; otherwise each use would leave one more child on the screen.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &DateRangeDialog::rangeChosen, this, [this](QDate first, QDate last) {
        setRange(DayRange {first, last});
    });
    dialog->open();
}

} // namespace korvel
