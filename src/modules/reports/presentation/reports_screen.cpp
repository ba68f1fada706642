/*
 * Hosts the report pages in one tab widget and adds or removes the detailed ones as their module
 * is switched. The constructor and the profile's changed signal both go through rebuildTabs(),
 * which compares the wanted state with _detailed and acts on a difference. The export folder is
 * remembered here as well as passed on, because the range page is created anew each time the
 * module comes on.
 */
#include "modules/reports/presentation/reports_screen.h"

#include "core/constants/app_modules.h"
#include "modules/cash_register/presentation/cash_register_history_screen.h"
#include "modules/cash_register/presentation/daily_summary_screen.h"
#include "modules/reports/presentation/range_reports_tab.h"
#include "modules/reports/presentation/stale_products_tab.h"
#include "modules/reports/presentation/weekday_sales_tab.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"

#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

namespace korvel {

ReportsScreen::ReportsScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _tabs(new QTabWidget)
{
    setObjectName(QStringLiteral("reportsScreen"));
    _tabs->setObjectName(QStringLiteral("reportsTabs"));
    _tabs->setUsesScrollButtons(true);
    _tabs->setDocumentMode(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_tabs);
    setFocusProxy(_tabs);
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &ReportsScreen::rebuildTabs);
    rebuildTabs();
}

void ReportsScreen::setDocumentsFolder(const QString& folder)
{
    _documentsFolder = folder;
    // The cast relies on rebuildTabs() putting the range tab first in _detailedPages.
    if (!_detailedPages.empty())
        static_cast<RangeReportsTab*>(_detailedPages.front())->setDocumentsFolder(folder);
}

void ReportsScreen::rebuildTabs()
{
    const int detailed = _services.businessProfile().moduleActive(ModuleKey::detailedReports) ? 1 : 0;
    // _detailed starts at -1, which equals neither 0 nor 1, so the first call gets past this check
    // and adds the cash tabs.
    if (detailed == _detailed)
        return;
    const bool first = _detailed < 0;
    _detailed = detailed;
    if (first) {
        _tabs->addTab(new DailySummaryScreen(_services), QStringLiteral("Corte general"));
        _tabs->addTab(new CashRegisterHistoryScreen(_services, true), QStringLiteral("Historial de cortes"));
    }
    // The two cash tabs stay as they are; the detailed ones come and go around them.
    if (detailed) {
        auto* ranges = new RangeReportsTab(_services);
        ranges->setDocumentsFolder(_documentsFolder);
        auto* stale = new StaleProductsTab(_services);
        auto* weekdays = new WeekdaySalesTab(_services);
        _tabs->insertTab(0, ranges, style()->standardIcon(QStyle::SP_FileDialogContentsView),
                         QStringLiteral("Reportes"));
        // The insert moved the two cash tabs to 1 and 2, so these land at 3 and 4.
        _tabs->addTab(stale, QStringLiteral("Sin movimiento"));
        _tabs->addTab(weekdays, QStringLiteral("Por día de semana"));
        _detailedPages = {ranges, stale, weekdays};
        // The tab that was current moved one place on: show the reports, where Ctrl+E exports.
        _tabs->setCurrentWidget(ranges);
    } else {
        // The member is emptied before the pages go, so setDocumentsFolder() no longer reaches
        // them; removeTab() does not delete a page, hence deleteLater().
        for (QWidget* page : std::exchange(_detailedPages, {})) {
            _tabs->removeTab(_tabs->indexOf(page));
            page->deleteLater();
        }
    }
    if (first)
        _tabs->setCurrentIndex(0);
}

} // namespace korvel
