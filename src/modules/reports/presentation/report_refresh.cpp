/*
 * Combines a stale flag with a single-shot timer to decide when the tab's reload callback runs.
 * Dropped answers set the flag, and restart the timer while the tab is visible. Showing the tab or
 * the timer running out leads to reloadIfStale(), which spends the flag.
 */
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
    , _quiet(this)
{
    _quiet.setObjectName(QStringLiteral("reportQuietTimer"));
    _quiet.setSingleShot(true);
    _quiet.setInterval(QuietMilliseconds);
    connect(&_quiet, &QTimer::timeout, this, [this] {
        if (_tab->isVisible())
            reloadIfStale();
    });
    tab->installEventFilter(this);
    connect(&caches, &ReportCaches::answersDropped, this, [this] {
        _stale = true;
        if (!_tab->isVisible())
            return;
        // Each further change starts the wait again.
        _quiet.start();
        Q_EMIT outOfDate();
    });
}

bool ReportRefresh::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _tab && event->type() == QEvent::Show)
        reloadIfStale();
    else if (watched == _tab && event->type() == QEvent::Hide)
        _quiet.stop();
    return QObject::eventFilter(watched, event);
}

void ReportRefresh::reloadIfStale()
{
    _quiet.stop();
    // The flag is cleared before the callback runs, so a drop signalled during the reload marks
    // the tab stale again.
    if (std::exchange(_stale, false))
        _reload();
}

} // namespace korvel
