#include "app/termination_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace korvel {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGHUP};

/** The pipe's writing end while an instance lives; the handler may only use async-signal-safe calls. */
std::atomic<int> writeEnd {-1};

void onSignal(int)
{
    const int savedErrno = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a request: dropping this one loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void handleWith(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : handledSignals)
        ::sigaction(number, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (::pipe2(_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals keep their default effect: the program ends as before.
        _pipe[0] = _pipe[1] = -1;
        return;
    }
    _notifier = new QSocketNotifier(qintptr(_pipe[0]), QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    writeEnd.store(_pipe[1]);
    handleWith(&onSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (_pipe[1] < 0)
        return;
    handleWith(SIG_DFL);
    int expected = _pipe[1];
    writeEnd.compare_exchange_strong(expected, -1);
    ::close(_pipe[0]);
    ::close(_pipe[1]);
}

void TerminationSignals::drain()
{
    char bytes[16];
    bool requested = false;
    while (::read(_pipe[0], bytes, sizeof bytes) > 0)
        requested = true;
    if (requested)
        Q_EMIT terminationRequested();
}

} // namespace korvel
