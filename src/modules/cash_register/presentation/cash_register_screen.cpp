/*
 * Follows the open shift of this device and swaps between two pages: a form that opens a shift and
 * a summary of the open one. The shift watch drives showShift(), which decides whether to build,
 * keep or drop the summary. Actions such as opening or saving a count write to the database and
 * leave the page change to that watch. The summary starts two more watches, for its figures and
 * its cash movements, and passes its own scroll area as their context. _expectedCents links the
 * figures to the cash count, where it can raise the limit.
 */
#include "modules/cash_register/presentation/cash_register_screen.h"

#include "korvel_register_shared/cash_count.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "modules/cash_register/application/cash_amount_refusal.h"
#include "modules/cash_register/application/register_report.h"
#include "modules/cash_register/presentation/cash_register_history_screen.h"
#include "modules/cash_register/presentation/close_register_screen.h"
#include "modules/cash_register/presentation/register_cash_count_screen.h"
#include "modules/cash_register/presentation/register_report_screen.h"
#include "modules/cash_register/presentation/shift_change_screen.h"
#include "modules/cash_register/presentation/watched_products_count_screen.h"
#include "repositories/cash_register_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/centred_column.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/select_on_focus.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

// SP_CustomBase serves here as the marker for no icon. The context widget lends its style for the
// lookup and does not become the parent; the layout the button is added to takes care of that.
QPushButton* button(const QString& text, const QString& objectName, bool outlined, QStyle::StandardPixmap icon,
                    QWidget* context)
{
    auto* result = new QPushButton(text);
    result->setObjectName(objectName);
    result->setProperty("outlined", outlined);
    if (icon != QStyle::SP_CustomBase)
        setButtonIcon(result, context->style()->standardIcon(icon));
    return result;
}

// Starts as a dash, so that a figure not read yet cannot be mistaken for a zero amount.
QLabel* figure(const QString& objectName, bool bold)
{
    auto* label = new QLabel(QStringLiteral("—"));
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold)
        label->setStyleSheet(QStringLiteral("font-weight: 800;"));
    return label;
}

// Carries both amounts, in cents, out of a single watch read, so the two labels are updated
// together.
struct ShiftFigures
{
    qint64 expected = 0;
    qint64 totalSold = 0;
};

} // namespace

CashRegisterScreen::CashRegisterScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _view(new AsyncView)
    , _pages(new QStackedWidget)
{
    setObjectName(QStringLiteral("cashRegisterScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    _view->setContent(_pages);
    // The form has to exist before the shift watch starts, because showShift() uses _form and
    // _floatInput without checking them.
    _form = buildForm();
    _pages->addWidget(_form);

    const QString deviceId = services.deviceId();
    // The query captures a copy of the device id and not the screen. With no open shift it yields
    // an empty optional, which showShift() takes as the sign to show the form.
    services.db().watch<std::optional<CashRegister>>(
        CashRegisterRepository::registerTables(), this,
        [deviceId](Repositories& repositories) { return repositories.cashRegisters().openRegister(deviceId); },
        [this](const std::optional<CashRegister>& shift) { showShift(shift); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

// Builds the opening form once. It stays in the stack for the life of the screen, and showShift()
// returns to it whenever no shift is open.
QWidget* CashRegisterScreen::buildForm()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = centredColumn(page, 420);
    layout->addStretch();
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("La caja está cerrada"));
    title->setProperty("role", QStringLiteral("heading"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Captura el fondo inicial para abrir el turno."));
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addWidget(new QLabel(QStringLiteral("Fondo inicial")));
    _floatInput = new QLineEdit(QStringLiteral("0"));
    _floatInput->setObjectName(QStringLiteral("floatLineEdit"));
    _floatInput->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    SelectOnFocus::install(_floatInput);
    layout->addWidget(_floatInput);
    // The field is judged by the same rule that openRegister() applies on submit, so the message
    // shown under it and the final decision agree.
    _floatError = FieldErrorLabel::watching(
        _floatInput, [](const QString& text) { return cashAmountRefusal(text, CashAmountUse::OpeningFloat); });
    layout->addWidget(_floatError);
    _openButton = new BusyButton(QStringLiteral("Abrir caja"));
    _openButton->setObjectName(QStringLiteral("openRegisterButton"));
    layout->addWidget(_openButton);
    layout->addStretch();
    // The click and the Enter key share one slot, so the busy check and the amount check there
    // cover both.
    connect(_openButton, &QPushButton::clicked, this, &CashRegisterScreen::openRegister);
    connect(_floatInput, &QLineEdit::returnPressed, this, &CashRegisterScreen::openRegister);
    page->setFocusProxy(_floatInput);
    return page;
}

// Validates the float and stores a new shift with it for this device and the current user. It does
// not switch pages on success; the result handler is empty for that reason.
void CashRegisterScreen::openRegister()
{
    // Enter in the field does not go through the button, so a second press while the first is
    // still running has to be stopped here.
    if (_openButton->isBusy())
        return;
    // The check is run again on the current text, because Enter can arrive with an amount that is
    // refused. A refusal keeps the user in the field and ends the attempt.
    _floatError->setMessage(cashAmountRefusal(_floatInput->text(), CashAmountUse::OpeningFloat));
    if (_floatError->focusIfRefused())
        return;
    // The value is dereferenced below without a check. That relies on cashAmountRefusal() having
    // turned away any text that readAmount() cannot read, so the two must stay in step. Zero is
    // within the accepted sign.
    const std::optional<qint64> cents = EntryBounds::readAmount(_floatInput->text(), AmountSign::NotNegative);
    const QString deviceId = _services.deviceId();
    const QString userId = _services.currentUser().currentUserId();
    const qint64 opening = *cents;
    // The open-shift watch replaces the form with the summary; a failure shows its message here.
    runBusy(_openButton, QStringLiteral("Abriendo..."),
            _services.db().run([deviceId, opening, userId](Repositories& repositories) {
                return repositories.cashRegisters().open(deviceId, opening, userId);
            }),
            [](const CashRegister&) {});
}

// Handles three cases: no shift shows the form, the same shift keeps the summary as it is, and a
// different shift gets a new summary. _shift is replaced in each case, so the button handlers find
// the latest row.
void CashRegisterScreen::showShift(const std::optional<CashRegister>& shift)
{
    // Must be worked out before _shift is overwritten, or the comparison would be between the new
    // row and itself. If shift A is shown and A arrives again with a new count, this is true; if B
    // arrives, it is false.
    const bool sameShift = shift && _shift && shift->id == _shift->id;
    _shift = shift;
    _view->showContent();
    if (!shift) {
        // The shift has ended: the summary goes, and its pointer is cleared so that the next shift
        // does not try to remove it again. The float returns to zero so the next shift does not
        // start with the amount typed for the last one.
        if (_summary) {
            _pages->removeWidget(_summary);
            _summary->deleteLater();
            _summary = nullptr;
            _floatInput->setText(QStringLiteral("0"));
        }
        _pages->setCurrentWidget(_form);
        // The change can arrive while another tab or a pushed screen is in front. Taking the focus
        // then would pull it away from where the user is working.
        if (isVisible() && RootNavigator::of(this) && RootNavigator::of(this)->isCurrent(this))
            _floatInput->setFocus();
        return;
    }
    // The same shift again (a stored count, say): the summary keeps its widgets and live figures.
    if (sameShift)
        return;
    // One open shift can be followed directly by another without an empty state between them, so
    // the old summary is removed here as well.
    if (_summary) {
        _pages->removeWidget(_summary);
        _summary->deleteLater();
    }
    _summary = buildSummary();
    _pages->addWidget(_summary);
    _pages->setCurrentWidget(_summary);
}

// Builds the page for the shift in _shift, which must hold a value. The label and layout members
// are pointed at the new widgets, and showFigures() and showMovements() write through them. The
// float is filled in at once, while the other figures and the movements arrive from the watches
// started at the end.
QWidget* CashRegisterScreen::buildSummary()
{
    const CashRegister shift = *_shift;
    QScrollArea* scroll = scrollingPage();
    scroll->setObjectName(QStringLiteral("openRegisterSummary"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(12);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("shiftSummaryCard"));
    card->setProperty("card", true);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(16, 12, 16, 12);
    _openedAt = new QLabel(QStringLiteral("Turno abierto desde ") + reportDateTime(shift.openedAt));
    _openedAt->setObjectName(QStringLiteral("openedAtLabel"));
    _openedAt->setProperty("role", QStringLiteral("muted"));
    grid->addWidget(_openedAt, 0, 0);
    auto* links = new QHBoxLayout;
    auto* history = new QPushButton(QStringLiteral("Historial de cortes"));
    history->setObjectName(QStringLiteral("historyButton"));
    history->setProperty("outlined", true);
    auto* report = new QPushButton(QStringLiteral("Ver corte completo"));
    report->setObjectName(QStringLiteral("fullReportButton"));
    report->setProperty("outlined", true);
    links->addStretch();
    links->addWidget(history);
    links->addWidget(report);
    grid->addLayout(links, 0, 1);
    _float = figure(QStringLiteral("floatLabel"), false);
    _float->setText(Money::format(shift.initialAmountCents));
    _expected = figure(QStringLiteral("expectedCashLabel"), true);
    _totalSold = figure(QStringLiteral("totalSoldLabel"), true);
    const std::pair<QString, QLabel*> rows[] = {
        {QStringLiteral("Fondo inicial"), _float},
        {QStringLiteral("Efectivo esperado en caja"), _expected},
        {QStringLiteral("Total vendido (todo método de pago)"), _totalSold},
    };
    for (const auto& [text, value] : rows) {
        // Read once per pass, before either widget is added, so the text and its value share a
        // row. The date and links occupy row 0, so the three figures land in rows 1, 2 and 3.
        const int row = grid->rowCount();
        auto* label = new QLabel(text);
        if (value != _float)
            label->setStyleSheet(QStringLiteral("font-weight: 800;"));
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
    }
    layout->addWidget(card);

    auto* counts = new QHBoxLayout;
    auto* watched = button(QStringLiteral("1. Productos vigilados"), QStringLiteral("watchedCountButton"), true,
                           QStyle::SP_FileDialogContentsView, this);
    auto* cash = button(QStringLiteral("2. Contar efectivo"), QStringLiteral("countCashButton"), true,
                        QStyle::SP_FileDialogDetailedView, this);
    counts->addWidget(watched);
    counts->addWidget(cash);
    layout->addLayout(counts);
    auto* ends = new QHBoxLayout;
    auto* change = button(QStringLiteral("Cambiar turno"), QStringLiteral("shiftChangeButton"), true,
                          QStyle::SP_CustomBase, this);
    auto* close = button(QStringLiteral("Cerrar caja"), QStringLiteral("closeRegisterButton"), false,
                         QStyle::SP_CustomBase, this);
    ends->addWidget(change);
    ends->addWidget(close);
    layout->addLayout(ends);

    auto* heading = new QLabel(QStringLiteral("Movimientos de este turno"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(heading);
    // The movements have a box of their own because showMovements() empties the whole layout on
    // each update. The loading label is simply the first item it clears away.
    auto* movementsBox = new QWidget;
    _movements = new QVBoxLayout(movementsBox);
    _movements->setContentsMargins(0, 0, 0, 0);
    auto* loading = new QLabel(QStringLiteral("Cargando..."));
    loading->setProperty("role", QStringLiteral("muted"));
    _movements->addWidget(loading);
    layout->addWidget(movementsBox);
    layout->addStretch();
    scroll->setWidget(content);

    connect(history, &QPushButton::clicked, this, [this] {
        if (RootNavigator* navigator = RootNavigator::of(this))
            navigator->push(new CashRegisterHistoryScreen(_services, false));
    });
    // The handlers read _shift when clicked and not the copy taken above. A count stored since the
    // summary was built keeps the same widgets but changes _shift, and the report, shift change
    // and closing screens need that newer row.
    connect(report, &QPushButton::clicked, this, [this] { RegisterReportScreen::push(this, _services, *_shift); });
    connect(watched, &QPushButton::clicked, this, [this] {
        if (RootNavigator* navigator = RootNavigator::of(this))
            navigator->push(new WatchedProductsCountScreen(_services, _shift->id));
    });
    connect(cash, &QPushButton::clicked, this, &CashRegisterScreen::countCash);
    connect(change, &QPushButton::clicked, this, [this] {
        if (RootNavigator* navigator = RootNavigator::of(this))
            navigator->push(new ShiftChangeScreen(_services, *_shift));
    });
    connect(close, &QPushButton::clicked, this, [this] {
        if (RootNavigator* navigator = RootNavigator::of(this))
            navigator->push(new CloseRegisterScreen(_services, *_shift));
    });

    // The watch queries capture this id by value, so they stay on the shift this summary was built
    // for even if _shift changes.
    const QString shiftId = shift.id;
    _services.db().watch<ShiftFigures>(
        CashRegisterRepository::totalsTables(), scroll,
        [shiftId](Repositories& repositories) {
            // The shift row is read again along with its sums, so the expected cash comes from
            // what is stored now and not from the row the summary was built with.
            CashRegisterRepository& registers = repositories.cashRegisters();
            const CashRegister stored = registers.requireShift(shiftId);
            const RegisterTotals sums = registers.totals(shiftId);
            return ShiftFigures {CashRegisterRepository::expectedCash(stored, sums), sums.totalSoldCents};
        },
        [this](const ShiftFigures& figures) { showFigures(figures.expected, figures.totalSold); },
        [](const KorvelError&) {
            // The rows keep "—" (or their last figures) while the shift cannot be read.
        })
        // Every sale changes the totals: hidden behind the till, they are summed again once shown.
        ->pauseWhileHidden(this);
    _services.db().watch<std::vector<CashMovement>>(
        CashRegisterRepository::movementsTables(), scroll,
        [shiftId](Repositories& repositories) { return repositories.cashRegisters().movements(shiftId); },
        [this](const std::vector<CashMovement>& movements) { showMovements(movements); },
        [this](const KorvelError& error) {
            // Showing an empty list first drops any old rows and leaves a single label at index 0.
            // That is what makes the cast to QLabel valid; its text is then replaced by the error,
            // so the failure does not read as a shift without movements.
            showMovements({});
            if (QLayoutItem* item = _movements->itemAt(0); item && item->widget())
                static_cast<QLabel*>(item->widget())->setText(QStringLiteral("Error: ") + error.message());
        });
    return scroll;
}

// Besides updating the labels, keeps the expected amount in cents for countCash(), which needs the
// number and not its formatted text.
void CashRegisterScreen::showFigures(qint64 expected, qint64 totalSold)
{
    _expectedCents = expected;
    _expected->setText(Money::format(expected));
    _totalSold->setText(Money::format(totalSold));
}

// Rebuilds the rows from scratch on each update, in the order the repository returned them.
void CashRegisterScreen::showMovements(const std::vector<CashMovement>& movements)
{
    // takeAt() hands back the layout item without deleting its widget, so both are deleted. This
    // happens at once, not later, so old rows are never shown beside the new ones. The loop ends
    // when the layout has no item left.
    while (QLayoutItem* item = _movements->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (movements.empty()) {
        auto* empty = new QLabel(QStringLiteral("Sin entradas ni salidas todavía."));
        empty->setObjectName(QStringLiteral("noMovementsLabel"));
        empty->setProperty("role", QStringLiteral("muted"));
        _movements->addWidget(empty);
        return;
    }
    for (const CashMovement& movement : movements) {
        // Any type other than "cash_in" is shown as money going out. The sign and colour come from
        // this test, while the amount is printed as stored: 5000 cents of "cash_in" gets a plus
        // beside it, and the same amount of another type gets a minus.
        const bool in = movement.type == u"cash_in";
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("movementRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* sign = new QLabel(in ? QStringLiteral("+") : QStringLiteral("−"));
        sign->setFixedWidth(24);
        sign->setAlignment(Qt::AlignCenter);
        sign->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800; color: %1;")
                                .arg(in ? QStringLiteral("#2e7d32") : QStringLiteral("#e65100")));
        line->addWidget(sign);
        auto* texts = new QVBoxLayout;
        // A missing reason and an empty one are treated alike and both show "Sin motivo".
        const QString reason = movement.reason.value_or(QString());
        auto* title = new QLabel(reason.isEmpty() ? QStringLiteral("Sin motivo") : reason);
        title->setObjectName(QStringLiteral("movementReasonLabel"));
        auto* when = new QLabel(reportDateTime(movement.createdAt));
        when->setProperty("role", QStringLiteral("muted"));
        texts->addWidget(title);
        texts->addWidget(when);
        line->addLayout(texts, 1);
        auto* amount = new QLabel(Money::format(movement.amountCents));
        amount->setStyleSheet(QStringLiteral("font-weight: 800;"));
        line->addWidget(amount);
        _movements->addWidget(row);
    }
}

// Opens the counting screen with the count already stored on the shift, if there is one, and saves
// the new result as a draft. The typing limit is the larger of the fixed maximum and the expected
// cash: with a maximum of 1000 and 1500 expected, it would be 1500.
void CashRegisterScreen::countCash()
{
    if (!_shift)
        return;
    // A drawer expected to hold more than the largest amount that may be typed is counted as it is.
    auto* screen = RegisterCashCountScreen::push(this, _services, QStringLiteral("Contar efectivo"),
                                                 storedCashCount(_shift->countBreakdownJson),
                                                 std::max(EntryBounds::MaximumAmountCents, _expectedCents));
    if (!screen)
        return;
    // The copy fixes which shift the count belongs to. _shift may be replaced while the counting
    // screen is open, and the draft must still go to the shift that was being counted.
    const CashRegister shift = *_shift;
    connect(screen, &RegisterCashCountScreen::counted, this, [this, shift](const CashCount& count) {
        // The breakdown and its total are taken from the same count before the work is queued, so
        // the stored pair agrees. The shift watch then brings the updated row to showShift(), and
        // later steps see the new count.
        const QString json = count.toJsonString();
        const qint64 total = count.totalCents();
        // A failure reaches the window's snack bar through the application's sink.
        static_cast<void>(_services.db().run([json, total, shift](Repositories& repositories) {
            repositories.cashRegisters().saveCountDraft(json, total, shift);
        }));
    });
}

} // namespace korvel
