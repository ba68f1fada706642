#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace korvel {

class ReportCaches;

/**
 * Keeps a report tab's figures true: when the report answers are dropped (a sale, a new product, a
 * stock move...), the tab reads again at once while it shows, else the next time it shows. A tab built
 * once at start-up never keeps a list computed then. Owned by the tab.
 */
class ReportRefresh : public QObject
{
    Q_OBJECT

public:
    ReportRefresh(QWidget* tab, ReportCaches& caches, std::function<void()> reload);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadIfStale();

    QWidget* _tab;
    std::function<void()> _reload;
    bool _stale = false;
};

} // namespace korvel
