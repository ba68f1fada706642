/*
 * Decides when a watched query runs, keeping at most one run in flight. Changes announced by the
 * writer lead to start(), which begins a run or marks the current one stale. Its answer passes
 * through answerArrived() and answerDelivered(), where a stale mark becomes another run.
 */
#include "korvel_core_sql/watch_query.h"

#include <QEvent>
#include <QVariant>

namespace korvel {

WatchQueryBase::WatchQueryBase(ReadPool& reads, QSet<QString> tables, QObject* receiver, WatchOn on)
    : QObject(receiver)
    , _reads(reads)
    , _on(on)
    , _tables(std::move(tables))
{
    connect(&_reads.writer(), &DatabaseWorker::tablesChanged, this, &WatchQueryBase::onTablesChanged);
}

WatchQueryBase::~WatchQueryBase()
{
    // The submitted query shares ownership of _stop, so it can still consult it after this object
    // is gone.
    _stop->stop();
}

void WatchQueryBase::start()
{
    if (_running) {
        _stale = true;
        return;
    }
    _running = true;
    _stale = false;
    runQuery(_generation);
}

void WatchQueryBase::replaceTables(QSet<QString> tables)
{
    _tables = std::move(tables);
    // A run begun as generation 0 now meets 1 in answerArrived() and is dropped, even if it
    // finished before the stop.
    ++_generation;
    // The answer of the run in flight is dropped: it need not be finished.
    _stop->stop();
}

bool WatchQueryBase::answerArrived(quint64 generation)
{
    _running = false;
    if (generation == _generation)
        return true;
    // With _running already cleared, this begins the current query instead of just marking it
    // stale.
    start();
    return false;
}

void WatchQueryBase::answerDelivered()
{
    // The receiver may have started the next run itself (a new query); that run covers the changes too.
    if (_stale && !_running)
        start();
}

void WatchQueryBase::pauseWhileHidden(QObject* widget)
{
    if (_shownWidget)
        _shownWidget->removeEventFilter(this);
    _shownWidget = widget;
    // The filter sees only later Show and Hide events, so the starting state is read here.
    _hidden = !widget->property("visible").toBool();
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this, widget] {
        // Connections to earlier widgets remain, so only the current widget's end may reset the
        // state.
        if (_shownWidget == widget) {
            _shownWidget = nullptr;
            _hidden = false;
        }
    });
}

void WatchQueryBase::startWhenShown(QObject* widget)
{
    pauseWhileHidden(widget);
    if (_hidden)
        _changedWhileHidden = true;
    else
        start();
}

bool WatchQueryBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _shownWidget) {
        if (event->type() == QEvent::Hide) {
            _hidden = true;
        } else if (event->type() == QEvent::Show) {
            _hidden = false;
            if (_changedWhileHidden) {
                _changedWhileHidden = false;
                start();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void WatchQueryBase::onTablesChanged(const TableChanges& changes)
{
    if (!changes.intersects(_tables))
        return;
    if (_hidden) {
        _changedWhileHidden = true;
        return;
    }
    start();
}

} // namespace korvel
