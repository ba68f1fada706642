#include "modules/reports/presentation/report_refresh.h"

#include "services/report_caches.h"

#include <QEvent>
#include <QWidget>
#include <utility>

namespace korvel {

ReportRefresh::ReportRefresh(QWidget* tab, ReportCaches& caches, std::function<void()> reload)
    : QObject(tab)
    , _tab(tab)
    , _reload(std::move(reload))
{
    tab->installEventFilter(this);
    connect(&caches, &ReportCaches::answersDropped, this, [this] {
        _stale = true;
        if (_tab->isVisible())
            reloadIfStale();
    });
}

bool ReportRefresh::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _tab && event->type() == QEvent::Show)
        reloadIfStale();
    return QObject::eventFilter(watched, event);
}

void ReportRefresh::reloadIfStale()
{
    if (std::exchange(_stale, false))
        _reload();
}

} // namespace korvel
