#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace korvel {

class ReportCaches;

/**
 * Keeps a report tab's figures true without getting in the way of a sale. The tab reads nothing until it
 * is first shown. When the report answers are dropped (a sale on any register, a new product, a stock
 * move...), a shown tab is only marked out of date (outOfDate()); it reads again once no change has come
 * for QuietMilliseconds, so a busy till never waits behind a long report; a hidden tab reads again the
 * next time it shows. Owned by the tab.
 */
class ReportRefresh : public QObject
{
    Q_OBJECT

public:
    /** How long the data must rest after a change before a shown tab reads again. */
    static constexpr int QuietMilliseconds = 30000;

    ReportRefresh(QWidget* tab, ReportCaches& caches, std::function<void()> reload);

Q_SIGNALS:
    /** The figures on screen are older than the data; they are read again once the till is quiet. */
    void outOfDate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadIfStale();

    QWidget* _tab;
    std::function<void()> _reload;
    /** Nothing read yet, or read before the last change. */
    bool _stale = true;
    QTimer _quiet;
};

} // namespace korvel
