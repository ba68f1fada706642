#pragma once

#include <QObject>

class QSocketNotifier;

namespace korvel {

/**
 * Turns the system's request to end the program (SIGTERM at a shutdown or a log-off, SIGHUP when the
 * session goes) into terminationRequested() on the thread that created this object, so the program can
 * end as "Salir" ends it, with the database closed properly, instead of dying with its log beside the file.
 *
 * The signal handler only writes one byte into a pipe; everything else happens in the event loop. One
 * instance per process: a second one takes the signals over from the first.
 */
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    /** Puts the default handling of the signals back. */
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested();

private:
    void drain();

    int _pipe[2] = {-1, -1};
    QSocketNotifier* _notifier = nullptr;
};

} // namespace korvel
