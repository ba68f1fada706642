// Prints through a private CUPS scheduler to a raw queue whose backend writes the job to a file, so the
// bytes that reach the "printer" can be compared with what was sent. The scheduler only starts as root
// (it drops to the "lp" account for jobs); elsewhere the test is skipped and says why.
#include "korvel_register_shared/cups_raw_print_service.h"
#include "korvel_register_shared/esc_pos_ticket.h"
#include "korvel_register_shared/printer_settings.h"
#include "korvel_register_shared/timed_print_system.h"
#include "support/event_loop.h"
#include "support/fake_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cups/cups.h>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvel;

namespace {

const QString Cupsd = QStringLiteral("/usr/sbin/cupsd");
const QString CupsExec = QStringLiteral("/usr/lib/cups/daemon/cups-exec");
const QString Queue = QStringLiteral("korvel_test");

bool writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    file.close();
    return permissions == QFileDevice::Permissions() || file.setPermissions(permissions);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/**
 * The scheduler that stops, as a hung print server, the moment the print service sends it the request
 * stopAtOperation (Release-Job, or Send-Document for the job's bytes); 0 for none. The test's own
 * cupsDoRequest and cupsStartDocument below stand in front of the library's.
 */
std::atomic<pid_t> schedulerToStop {0};
std::atomic<ipp_op_t> stopAtOperation {IPP_OP_RELEASE_JOB};
std::atomic<bool> stoppedThere {false};
/** As the scheduler stops, the print service's connection to it breaks too, as a restarting server's does. */
std::atomic<bool> connectionBreaksThere {false};

void stopSchedulerIfAskedAt(ipp_op_t operation, http_t* http)
{
    if (operation != stopAtOperation)
        return;
    if (const pid_t scheduler = schedulerToStop.exchange(0)) {
        if (connectionBreaksThere)
            ::shutdown(httpGetFd(http), SHUT_RDWR);
        stoppedThere = ::kill(scheduler, SIGSTOP) == 0;
    }
}

/** Runs on the print service's thread before its next Cancel-Job is sent, holding it until it returns. */
std::mutex cancelHoldMutex;
std::function<void()> cancelHold;

void holdCancelIfAsked()
{
    std::function<void()> hold;
    {
        std::lock_guard lock(cancelHoldMutex);
        std::swap(hold, cancelHold);
    }
    if (hold)
        hold();
}

/** How the test printer behaves. */
struct PrinterSetup
{
    /** How long the printer takes before it has the bytes, and how long it goes on printing after. */
    int secondsBeforeWriting = 0;
    int secondsAfterWriting = 0;
    /** The backend's exit status: other than 0 is a printer that failed. */
    int exitStatus = 0;
    /** The queue is stopped: released jobs wait, pending. */
    bool stopped = false;
    /** A failed job is aborted rather than the queue stopped. */
    bool abortsFailedJobs = false;
};

class PrivateCupsServer
{
public:
    explicit PrivateCupsServer(PrinterSetup printer = {})
        : _printer(printer)
    { }

    ~PrivateCupsServer() { stop(); }

    /**
     * Ends the scheduler as a shutdown does: it records its jobs and stops the one printing. From any
     * thread, as restart().
     */
    void stop()
    {
        onOwnThread([this] {
            if (_process.state() == QProcess::NotRunning)
                return;
            resume();
            _process.terminate();
            if (!_process.waitForFinished(10000))
                _process.kill();
            _process.waitForFinished(2000);
        });
    }

    /** Stops the scheduler and starts it again on the same jobs, as a restarted print server. */
    bool restart()
    {
        stop();
        bool listening = false;
        onOwnThread([&] { listening = launch().isEmpty(); });
        return listening;
    }

    /** Starts the scheduler; an empty answer means it runs, otherwise the reason why not. */
    QString start()
    {
        if (geteuid() != 0)
            return QStringLiteral("the private CUPS scheduler needs root");
        if (!QFileInfo::exists(Cupsd) || !QFileInfo::exists(CupsExec))
            return QStringLiteral("cupsd is not installed (package cups)");
        if (!_root.isValid() || !_output.isValid() || !writeConfiguration())
            return QStringLiteral("cannot write the scheduler's files");
        QFile::setPermissions(_output.path(), QFileDevice::Permissions(0x7777));
        return launch();
    }
    /** Stops the scheduler where it is, as a hung print server: requests wait, unanswered, until resume(). */
    void pause() { ::kill(pid_t(_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(_process.processId()), SIGCONT); }
    pid_t pid() const { return pid_t(_process.processId()); }

    /** The states of every job the scheduler knows of, finished or not. */
    QList<ipp_jstate_t> jobStates() const
    {
        QList<ipp_jstate_t> states;
        http_t* http = connect();
        if (!http)
            return states;
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(http, &jobs, Queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        for (int i = 0; i < count; ++i)
            states.append(jobs[i].state);
        cupsFreeJobs(count, jobs);
        httpClose(http);
        return states;
    }

    /**
     * Cancels every job of the queue, as someone at the print server's own controls would; @p purge also
     * forgets them.
     */
    void cancelEveryJob(bool purge = false) const
    {
        http_t* http = connect();
        if (!http)
            return;
        cupsCancelJob2(http, Queue.toUtf8().constData(), CUPS_JOBID_ALL, purge ? 1 : 0);
        httpClose(http);
    }

    QString socketPath() const { return _root.filePath(QStringLiteral("cups.sock")); }
    QString outputPath() const { return _output.filePath(QStringLiteral("out.prn")); }
    QString log() const { return QString::fromUtf8(readFile(_output.filePath(QStringLiteral("error_log")))); }

private:
    // The process is driven from the thread that started it (QProcess is not safe across threads): a step
    // asked for on another thread runs there while that thread waits for it.
    template <typename Step> void onOwnThread(Step step)
    {
        if (QThread::currentThread() == _process.thread())
            step();
        else
            QMetaObject::invokeMethod(&_process, step, Qt::BlockingQueuedConnection);
    }

    http_t* connect() const
    {
        const QByteArray socket = socketPath().toUtf8();
        return httpConnect2(socket.constData(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000,
                            nullptr);
    }

    QString launch()
    {
        const qsizetype startsBefore = log().count(u"Listening to");
        _process.setProgram(Cupsd);
        _process.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), _root.filePath(QStringLiteral("cupsd.conf")),
                               QStringLiteral("-s"), _root.filePath(QStringLiteral("cups-files.conf"))});
        _process.setProcessChannelMode(QProcess::ForwardedChannels);
        _process.start();
        if (!_process.waitForStarted(5000))
            return QStringLiteral("cupsd did not start");
        // The socket file appears when it is bound, a moment before the scheduler listens on it and takes
        // requests; the scheduler logs that moment.
        if (!test::waitUntil(
                [&] { return QFileInfo::exists(socketPath()) && log().count(u"Listening to") > startsBefore; }, 15000))
            return QStringLiteral("cupsd did not start listening on its socket");
        return {};
    }

    bool writeConfiguration()
    {
        const QByteArray root = _root.path().toUtf8();
        const QByteArray output = _output.path().toUtf8();
        const QByteArray cupsd = "Listen " + root
            + "/cups.sock\nLogLevel info\nWebInterface No\nBrowsing No\n"
              "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        const QByteArray files = "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root
            + "/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nServerBin " + root
            + "/bin\nDataDir /usr/share/cups\nErrorLog " + output + "/error_log\nAccessLog " + output
            + "/access_log\nPageLog " + output + "/page_log\n";
        // No PPD: a raw queue. The backend runs as root (mode 0700) and copies the job unchanged.
        const QByteArray printers = "<Printer " + Queue.toUtf8() + ">\nDeviceURI capture:" + output + "/out.prn\nState "
            + (_printer.stopped ? "Stopped" : "Idle") + "\nAccepting Yes\nShared No\nErrorPolicy "
            + (_printer.abortsFailedJobs ? "abort-job" : "stop-printer") + "\n</Printer>\n";
        const QByteArray backend = "#!/bin/sh\n[ $# -eq 0 ] && exit 0\nsleep "
            + QByteArray::number(_printer.secondsBeforeWriting)
            + "\nif [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"${DEVICE_URI#capture:}\"\nsleep "
            + QByteArray::number(_printer.secondsAfterWriting) + "\nexit " + QByteArray::number(_printer.exitStatus)
            + "\n";
        QDir dir(_root.path());
        for (const char* sub : {"spool", "tmp", "cache", "state", "bin/backend", "bin/daemon", "bin/filter"}) {
            if (!dir.mkpath(QString::fromLatin1(sub)))
                return false;
        }
        return writeFile(_root.filePath(QStringLiteral("cupsd.conf")), cupsd)
            && writeFile(_root.filePath(QStringLiteral("cups-files.conf")), files)
            && writeFile(_root.filePath(QStringLiteral("printers.conf")), printers)
            && writeFile(_root.filePath(QStringLiteral("bin/backend/capture")), backend,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            && QFile::link(CupsExec, _root.filePath(QStringLiteral("bin/daemon/cups-exec")));
    }

    PrinterSetup _printer;
    QTemporaryDir _root;
    QTemporaryDir _output;
    QProcess _process;
};

} // namespace

extern "C" ipp_t* cupsDoRequest(http_t* http, ipp_t* request, const char* resource)
{
    using Request = ipp_t* (*)(http_t*, ipp_t*, const char*);
    static const auto library = reinterpret_cast<Request>(::dlsym(RTLD_NEXT, "cupsDoRequest"));
    stopSchedulerIfAskedAt(ippGetOperation(request), http);
    if (ippGetOperation(request) == IPP_OP_CANCEL_JOB)
        holdCancelIfAsked();
    return library(http, request, resource);
}

extern "C" http_status_t cupsStartDocument(http_t* http, const char* name, int job, const char* title,
                                           const char* format, int last)
{
    using Start = http_status_t (*)(http_t*, const char*, int, const char*, const char*, int);
    static const auto library = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "cupsStartDocument"));
    stopSchedulerIfAskedAt(IPP_OP_SEND_DOCUMENT, http);
    return library(http, name, job, title, format, last);
}

TEST(CupsRawPrintServiceTest, RawQueueReceivesExactlyTheTestTicket)
{
    PrivateCupsServer server;
    const QString notRunning = server.start();
    if (!notRunning.isEmpty())
        GTEST_SKIP() << "CUPS printing not tested: " << notRunning.toStdString();

    const QByteArray ticket = buildEscPosTestTicket(58);
    CupsRawPrintService service(server.socketPath());
    EXPECT_EQ(service.printRaw(Queue, QStringLiteral("Prueba Korvel POS"), ticket), RawPrintService::ok());
    EXPECT_TRUE(test::waitUntil([&] { return readFile(server.outputPath()).size() >= ticket.size(); }, 15000))
        << server.log().toStdString();
    EXPECT_EQ(readFile(server.outputPath()).toHex(' ').toStdString(), ticket.toHex(' ').toStdString());
}

TEST(CupsRawPrintServiceTest, UnknownQueueAnswersItsCauseInSpanish)
{
    PrivateCupsServer server;
    const QString notRunning = server.start();
    if (!notRunning.isEmpty())
        GTEST_SKIP() << "CUPS printing not tested: " << notRunning.toStdString();

    const QString answer
        = CupsRawPrintService(server.socketPath()).printRaw(QStringLiteral("no_existe"), QStringLiteral("x"), "bytes");
    EXPECT_EQ(answer, QStringLiteral("el servicio de impresión no encontró la impresora o no pudo recibir el trabajo"));
}

TEST(CupsRawPrintServiceTest, AJobGivenUpOnWhileTheSchedulerHangsIsCancelledNotPrintedLater)
{
    using namespace std::chrono_literals;
    PrivateCupsServer server;
    const QString notRunning = server.start();
    if (!notRunning.isEmpty())
        GTEST_SKIP() << "CUPS printing not tested: " << notRunning.toStdString();

    auto catalogue = std::make_shared<test::FakePrinterCatalogue>();
    catalogue->printers = {{Queue, Queue, true}};
    TimedPrintSystem system(catalogue, std::make_shared<CupsRawPrintService>(server.socketPath()),
                            {.listing = 5s, .printing = 300ms});
    server.pause();
    EXPECT_EQ(system.printRaw(Queue, QStringLiteral("Korvel POS V000001"), buildEscPosTestTicket(58)),
              TimedPrintSystem::noAnswerCause(300ms));
    server.resume();

    // The call given up on comes back once the scheduler answers; the system is asked again from then on.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            try {
                system.installedPrinters();
                return true;
            } catch (const KorvelError&) {
                return false;
            }
        },
        30000));
    EXPECT_TRUE(test::waitUntilEquals([&] { return server.jobStates(); }, QList<ipp_jstate_t> {IPP_JSTATE_CANCELED}))
        << server.log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.outputPath())) << "the cashier was told the ticket did not print";
}

using LatePrint = TimedPrintSystem::LatePrint;

/**
 * A print through the timed print system with the scheduler stopped, as a hung print server, at one of
 * its requests: the caller is told at the limit, and the test then resumes the scheduler and learns what
 * the cashier was told late.
 */
class StalledPrint
{
public:
    static constexpr std::chrono::milliseconds Limit {2000};

    explicit StalledPrint(PrivateCupsServer& server)
        : _server(server)
        , _system(printers(), std::make_shared<CupsRawPrintService>(server.socketPath()),
                  {.listing = std::chrono::seconds(5), .printing = Limit})
    {
        _system.setLatePrintReport([this](const QString&, LatePrint what) {
            std::lock_guard lock(_mutex);
            _told.append(what);
        });
    }

    static QByteArray ticket() { return buildEscPosTestTicket(58); }

    /**
     * Prints the ticket, the scheduler stopping at @p operation (and the connection to it breaking there
     * when @p breaks); the answer, and how long it took in ms.
     */
    std::pair<QString, qint64> print(ipp_op_t operation, bool breaks = false)
    {
        stopAtOperation = operation;
        connectionBreaksThere = breaks;
        stoppedThere = false;
        schedulerToStop = _server.pid();
        QElapsedTimer clock;
        clock.start();
        const QString answer = _system.printRaw(Queue, QStringLiteral("Korvel POS V000001"), ticket());
        const qint64 elapsed = clock.elapsed();
        schedulerToStop = 0;
        return {answer, elapsed};
    }

    /** Lets the scheduler go on and waits until the call given up on has come back from it. */
    bool resumeUntilTheLateAnswer()
    {
        _server.resume();
        return test::waitUntil(
            [&] {
                try {
                    return _system.installedPrinters().size() == 1;
                } catch (const KorvelError&) {
                    return false; // the call given up on has not come back yet
                }
            },
            60000);
    }

    /** What the cashier was told after the answer at the limit. */
    QList<LatePrint> toldLate() const
    {
        std::lock_guard lock(_mutex);
        return _told;
    }

private:
    static std::shared_ptr<test::FakePrinterCatalogue> printers()
    {
        auto catalogue = std::make_shared<test::FakePrinterCatalogue>();
        catalogue->printers = {{Queue, Queue, true}};
        return catalogue;
    }

    PrivateCupsServer& _server;
    TimedPrintSystem _system;
    mutable std::mutex _mutex;
    QList<LatePrint> _told;
};

struct ReleaseStopCase
{
    const char* name;
    /** How long the printer takes to print a job. */
    int printSeconds;
    /** The connection to the scheduler breaks as it stops, before the release is sent: it never arrives. */
    bool connectionBreaks = false;
};

class ASchedulerThatStopsAtRelease : public ::testing::TestWithParam<ReleaseStopCase>
{
};

// The job is in, on hold, and the scheduler stops as it is asked to let it print: the cashier is told that
// the ticket did not print once the limit passes, whatever the printer's speed. Whether the scheduler then
// cancels the job, or has begun or printed it when the cancel comes, depends on how fast it goes once
// resumed; whatever it did, the bytes reach the printer only when the cashier is told so late.
TEST_P(ASchedulerThatStopsAtRelease, IsToldAtTheLimitWhateverThePrintersSpeed)
{
    PrivateCupsServer server({.secondsBeforeWriting = GetParam().printSeconds});
    const QString notRunning = server.start();
    if (!notRunning.isEmpty())
        GTEST_SKIP() << "CUPS printing not tested: " << notRunning.toStdString();
    StalledPrint print(server);

    const auto [answer, answeredAfterMs] = print.print(IPP_OP_RELEASE_JOB, GetParam().connectionBreaks);
    ASSERT_TRUE(stoppedThere) << "the scheduler was to stop at the release";
    EXPECT_EQ(answer, TimedPrintSystem::noAnswerCause(StalledPrint::Limit)) << server.log().toStdString();
    EXPECT_GE(answeredAfterMs, 2000);
    EXPECT_LT(answeredAfterMs, 3000) << "told at the limit";

    ASSERT_TRUE(print.resumeUntilTheLateAnswer());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QList<ipp_jstate_t> states = server.jobStates();
            return states.size() == 1 && states.front() >= IPP_JSTATE_CANCELED;
        },
        30000))
        << server.log().toStdString();
    if (server.jobStates() == QList<ipp_jstate_t> {IPP_JSTATE_COMPLETED}) {
        EXPECT_EQ(print.toldLate(), QList<LatePrint> {LatePrint::Printed}) << "printed after all: the cashier is told";
    } else if (print.toldLate().isEmpty()) {
        EXPECT_TRUE(readFile(server.outputPath()).isEmpty()) << "the cashier was told the ticket did not print";
    }
}

INSTANTIATE_TEST_SUITE_P(Printers, ASchedulerThatStopsAtRelease,
                         ::testing::Values(ReleaseStopCase {"PrintsAtOnce", 0}, ReleaseStopCase {"TakesLong", 15},
                                           ReleaseStopCase {"PrintsAtOnceAfterTheConnectionBroke", 0, true}),
                         [](const auto& row) { return std::string(row.param.name); });

/**
 * Where the job is when the print service's cancel reaches the scheduler, after the caller was told at
 * the limit that it did not print: the test holds the cancel until the scheduler and printer are there.
 */
struct CancelMomentCase
{
    const char* name;
    PrinterSetup printer;
    /** The request at which the scheduler hangs: the job's bytes (it is still held) or its release. */
    ipp_op_t stopAt;
    /** Brings the job where the row says, holding the cancel meanwhile; false when it never got there. */
    std::function<bool(PrivateCupsServer&)> beforeTheCancel;
    /** What the cashier is told after the answer at the limit: nothing means "did not print" stands. */
    QList<LatePrint> toldLate;
};

void PrintTo(const CancelMomentCase& row, std::ostream* out)
{
    *out << row.name;
}

bool jobIs(PrivateCupsServer& server, ipp_jstate_t state)
{
    return test::waitUntil([&] { return server.jobStates() == QList<ipp_jstate_t> {state}; }, 30000);
}

// The printer has the whole ticket and is still printing it.
bool printerHasTheBytes(PrivateCupsServer& server)
{
    return test::waitUntil([&] { return readFile(server.outputPath()) == StalledPrint::ticket(); }, 30000)
        && jobIs(server, IPP_JSTATE_PROCESSING);
}

class TheCancelOfAJobGivenUpOn : public ::testing::TestWithParam<CancelMomentCase>
{
};

// "Did not print" stands only when the printer cannot have had the ticket; when the scheduler had begun
// sending it (a cancel is accepted then too) the cashier is told it may have printed, and when it had
// printed it, that it did.
TEST_P(TheCancelOfAJobGivenUpOn, LeavesTheCashierToldWhatThePrinterMayHave)
{
    const CancelMomentCase& row = GetParam();
    PrivateCupsServer server(row.printer);
    const QString notRunning = server.start();
    if (!notRunning.isEmpty())
        GTEST_SKIP() << "CUPS printing not tested: " << notRunning.toStdString();
    StalledPrint print(server);
    std::atomic<bool> heldThere {false};
    {
        std::lock_guard lock(cancelHoldMutex);
        cancelHold = [&] { heldThere = row.beforeTheCancel(server); };
    }

    const QString answer = print.print(row.stopAt).first;
    ASSERT_TRUE(stoppedThere) << "the scheduler was to stop";
    EXPECT_EQ(answer, TimedPrintSystem::noAnswerCause(StalledPrint::Limit));
    ASSERT_TRUE(print.resumeUntilTheLateAnswer());
    EXPECT_TRUE(heldThere) << "the job never got where the row holds the cancel\n" << server.log().toStdString();
    EXPECT_EQ(print.toldLate(), row.toldLate) << server.log().toStdString();
    if (row.toldLate.isEmpty()) {
        EXPECT_TRUE(readFile(server.outputPath()).isEmpty()) << "the cashier was told the ticket did not print";
    }
}

const PrinterSetup Prints {};
const PrinterSetup Stopped {.stopped = true};
// It has the bytes at once and goes on printing: a cancel that comes now is accepted.
const PrinterSetup PrintsSlowly {.secondsAfterWriting = 60};

INSTANTIATE_TEST_SUITE_P(
    Printers, TheCancelOfAJobGivenUpOn,
    ::testing::Values(CancelMomentCase {"HeldWhileItsBytesCame",
                                        Prints,
                                        IPP_OP_SEND_DOCUMENT,
                                        [](PrivateCupsServer& server) { return jobIs(server, IPP_JSTATE_HELD); },
                                        {}},
                      CancelMomentCase {"PendingOnAStoppedQueue",
                                        Stopped,
                                        IPP_OP_RELEASE_JOB,
                                        [](PrivateCupsServer& server) { return jobIs(server, IPP_JSTATE_PENDING); },
                                        {}},
                      CancelMomentCase {"ProcessingWithItsBytesInThePrinter",
                                        PrintsSlowly,
                                        IPP_OP_RELEASE_JOB,
                                        printerHasTheBytes,
                                        {LatePrint::MayHavePrinted}},
                      CancelMomentCase {"Completed",
                                        Prints,
                                        IPP_OP_RELEASE_JOB,
                                        [](PrivateCupsServer& server) { return jobIs(server, IPP_JSTATE_COMPLETED); },
                                        {LatePrint::Printed}},
                      CancelMomentCase {"AbortedByAFailingPrinter",
                                        {.exitStatus = 1, .abortsFailedJobs = true},
                                        IPP_OP_RELEASE_JOB,
                                        [](PrivateCupsServer& server) { return jobIs(server, IPP_JSTATE_ABORTED); },
                                        {LatePrint::MayHavePrinted}},
                      CancelMomentCase {"CancelledBySomeoneElseBeforeItBegan",
                                        Stopped,
                                        IPP_OP_RELEASE_JOB,
                                        [](PrivateCupsServer& server) {
                                            server.cancelEveryJob();
                                            return jobIs(server, IPP_JSTATE_CANCELED);
                                        },
                                        {}},
                      CancelMomentCase {"CancelledBySomeoneElseWhilePrinting",
                                        PrintsSlowly,
                                        IPP_OP_RELEASE_JOB,
                                        [](PrivateCupsServer& server) {
                                            const bool printing = printerHasTheBytes(server);
                                            server.cancelEveryJob();
                                            return printing && jobIs(server, IPP_JSTATE_CANCELED);
                                        },
                                        {LatePrint::MayHavePrinted}},
                      CancelMomentCase {"ServerRestartedBeforeItBegan",
                                        Stopped,
                                        IPP_OP_RELEASE_JOB,
                                        [](PrivateCupsServer& server) {
                                            return jobIs(server, IPP_JSTATE_PENDING) && server.restart()
                                                && jobIs(server, IPP_JSTATE_PENDING);
                                        },
                                        {}},
                      CancelMomentCase {
                          "ServerRestartedWhilePrinting",
                          PrintsSlowly,
                          IPP_OP_RELEASE_JOB,
                          [](PrivateCupsServer& server) { return printerHasTheBytes(server) && server.restart(); },
                          {LatePrint::MayHavePrinted}},
                      CancelMomentCase {"ServerGoneForGood",
                                        Stopped,
                                        IPP_OP_RELEASE_JOB,
                                        [](PrivateCupsServer& server) {
                                            const bool pending = jobIs(server, IPP_JSTATE_PENDING);
                                            server.stop();
                                            return pending;
                                        },
                                        {LatePrint::MayHavePrinted}},
                      // Refused as a job it no longer knows: what became of it cannot be learnt.
                      CancelMomentCase {"CancelRefusedForAJobPurgedMeanwhile",
                                        Stopped,
                                        IPP_OP_RELEASE_JOB,
                                        [](PrivateCupsServer& server) {
                                            const bool pending = jobIs(server, IPP_JSTATE_PENDING);
                                            server.cancelEveryJob(true);
                                            return pending && server.jobStates().isEmpty();
                                        },
                                        {LatePrint::MayHavePrinted}}),
    [](const auto& row) { return std::string(row.param.name); });
