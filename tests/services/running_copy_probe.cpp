// One start of the application on a data folder, for tests that need a second running copy: runs the
// real start-up claim on <database> and <backups folder> and prints its outcome on a line of its own
// ("this", "forward", "running" or "unavailable"). The one running copy then stays, printing "come forward" for each
// later copy that asks it to, until "quit" arrives on its standard input. Given "pause-when-leaving" as well, it
// prints "leaving" just before it removes its lock file and waits there for a line on its standard input.
#include "services/running_copy_lock.h"
#include "services/startup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

using namespace korvel;

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvel POS")); // as the application names itself
    if (argc != 3 && !(argc == 4 && qstrcmp(argv[3], "pause-when-leaving") == 0)) {
        std::fprintf(stderr, "usage: %s <database> <backups folder> [pause-when-leaving]\n", argv[0]);
        return 2;
    }
    const QString database = QString::fromLocal8Bit(argv[1]);
    RunningCopyLock lock(QFileInfo(database).absolutePath());
    if (argc == 4)
        lock.setBeforeFileRemoved([] {
            say("leaving");
            char buffer[64];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) < 0 && errno == EINTR) { }
        });
    switch (claimDatabaseFolders(lock, database, QString::fromLocal8Bit(argv[2]))) {
    case StartupClaim::OtherCopyCameForward:
        say("forward");
        return 0;
    case StartupClaim::OtherCopyRunning:
        say("running");
        return 0;
    case StartupClaim::DataFolderUnavailable:
        say("unavailable");
        return 0;
    case StartupClaim::ThisCopy:
        say("this");
        break;
    }
    QObject::connect(&lock, &RunningCopyLock::comeForwardRequested, &application, [] { say("come forward"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0 || qstrncmp(buffer, "quit", 4) == 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}
