/*
 * Shows the report of one shift and rebuilds it whenever the database reports a write to the
 * tables it reads. Two streams feed it: a single read of the department and cashier sums, and a
 * watch that runs loader() and hands each result to show(). They may finish in either order, so
 * show() keeps the latest input and the sums callback calls it again. The report is rebuilt whole
 * each time, from input to RegisterReport to fresh widgets.
 */
#include "modules/cash_register/presentation/register_report_screen.h"

#include "modules/cash_register/presentation/report_widgets.h"
#include "repositories/cash_register_repository.h"
#include "repositories/reports_repository.h"
#include "repositories/returns_repository.h"
#include "repositories/user_repository.h"
#include "repositories/watched_products_repository.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Both sums travel in one read, so they reach the screen together and cost one extra rebuild at
// most.
struct ShiftSums
{
    std::vector<DepartmentSales> departments;
    std::vector<CashierPerformance> cashiers;
};

// A dash stands for a user who is not found, so the rest of the report still loads.
QString userName(Repositories& repositories, const QString& userId)
{
    const std::optional<User> user = repositories.users().getById(userId);
    return user ? user->name : QStringLiteral("—");
}

} // namespace

std::function<RegisterReportInput(Repositories&)> RegisterReportScreen::loader(const CashRegister& shift)
{
    // The shift is captured by value because the watch runs this again long after the
    // constructor's reference is gone. Only the expected cash reads the shift's row afresh; the
    // opener, the closer and the shift in the input come from this copy.
    return [shift](Repositories& repositories) {
        RegisterReportInput input;
        input.shift = shift;
        CashRegisterRepository& registers = repositories.cashRegisters();
        // The totals come first because the expected cash is worked out from them.
        input.totals = registers.totals(shift.id);
        try {
            input.expectedCash = CashRegisterRepository::expectedCash(registers.requireShift(shift.id), input.totals);
        } catch (const KorvelError&) {
            // The stored expected cash stands in.
        }
        input.openerName = userName(repositories, shift.openedBy);
        if (shift.closedBy)
            input.closerName = userName(repositories, *shift.closedBy);
        input.movements = registers.movements(shift.id);
        input.returns = repositories.returns().watchDetailsForRegister(shift.id);
        input.watchedCounts = repositories.watchedProducts().countsForRegister(shift.id);
        return input;
    };
}

QSet<QString> RegisterReportScreen::loaderTables()
{
    // Must cover what loader() reads: a read added there needs its tables here too, or writes to
    // them would not refresh the report.
    return CashRegisterRepository::totalsTables() + ReturnsRepository::watchedTables()
        + WatchedProductsRepository::countsTables() + UserRepository::watchedTables();
}

RegisterReportScreen::RegisterReportScreen(AppServices& services, const CashRegister& shift, bool embedded,
                                           QWidget* parent)
    : QWidget(parent)
    , _view(new AsyncView)
{
    QVBoxLayout* body = nullptr;
    // Embedded, the host panel already supplies the title bar and the margins, so only the object
    // name is set here; otherwise setUpPage() sets it.
    if (embedded) {
        setObjectName(QStringLiteral("registerReportScreen"));
        body = new QVBoxLayout(this);
        body->setContentsMargins(0, 0, 0, 0);
    } else {
        body = setUpPage(this, QStringLiteral("registerReportScreen"), QStringLiteral("Corte de turno"));
    }
    body->addWidget(_view, 1);

    const QString shiftId = shift.id;
    services.db()
        .read([shiftId](Repositories& repositories) {
            ReportsRepository& reports = repositories.reports();
            return ShiftSums {reports.salesByDepartment(shiftId), reports.salesByCashierForRegister(shiftId)};
        })
        .then(this,
              [this](const ShiftSums& sums) {
                  _departments = sums.departments;
                  _cashiers = sums.cashiers;
                  // If the report has not loaded yet, the sums just wait in the fields for the
                  // first show().
                  if (_latest)
                      show(*_latest);
              })
        .orElse(this, [](const KorvelError&) {
            // Without these sums the report simply leaves their sections out.
        });
    services.db().watch<RegisterReportInput>(
        loaderTables(), this, loader(shift), [this](const RegisterReportInput& input) { show(input); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

void RegisterReportScreen::push(QWidget* context, AppServices& services, const CashRegister& shift)
{
    if (RootNavigator* navigator = RootNavigator::of(context))
        navigator->push(new RegisterReportScreen(services, shift, false));
}

// Takes its input by value because the sums callback passes *_latest, the very field assigned
// first here.
void RegisterReportScreen::show(RegisterReportInput input)
{
    _latest = input;
    input.departments = _departments;
    input.cashiers = _cashiers;
    _report = RegisterReport::build(input);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(12);
    auto* heading = new QWidget;
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    for (const ReportLine& line : _report->heading)
        headingLayout->addWidget(reportLineWidget(line));
    layout->addWidget(heading);
    layout->addWidget(reportSectionCard(_report->cash));
    layout->addWidget(reportSectionCard(_report->sales));
    auto* note = new QLabel(RegisterReport::separationNote());
    note->setProperty("role", QStringLiteral("muted"));
    note->setStyleSheet(QStringLiteral("font-size: 12px;"));
    note->setWordWrap(true);
    layout->addWidget(note);
    for (const ReportSection& section : _report->details)
        layout->addWidget(reportSectionCard(section));
    layout->addStretch();

    QScrollArea* scroll = scrollingPage(content);
    // Keep the reading position when the report refreshes.
    int position = 0;
    // Read before setContent(), while the old scroll area is still the content. On the first load
    // there is none, and the position stays 0.
    if (auto* previous = qobject_cast<QScrollArea*>(_view->content()))
        position = previous->verticalScrollBar()->value();
    _view->setContent(scroll);
    _view->showContent();
    scroll->verticalScrollBar()->setValue(position);
}

} // namespace korvel
