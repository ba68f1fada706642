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
#include <atomic>
#include <cups/cups.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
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
 * The scheduler that stops, as a hung print server, the moment it is sent the request that lets a held job
 * print (Release-Job); 0 for none. The test's own cupsDoRequest below stands in front of the library's.
 */
std::atomic<pid_t> schedulerToStopAtRelease {0};
std::atomic<bool> stoppedAtRelease {false};

class PrivateCupsServer
{
public:
    /** @p printSeconds: how long the printer takes to print a job. */
    explicit PrivateCupsServer(int printSeconds = 0)
        : _printSeconds(printSeconds)
    { }

    ~PrivateCupsServer()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(5000))
                _process.kill();
            _process.waitForFinished(2000);
        }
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
        _process.setProgram(Cupsd);
        _process.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), _root.filePath(QStringLiteral("cupsd.conf")),
                               QStringLiteral("-s"), _root.filePath(QStringLiteral("cups-files.conf"))});
        _process.setProcessChannelMode(QProcess::ForwardedChannels);
        _process.start();
        if (!_process.waitForStarted(5000))
            return QStringLiteral("cupsd did not start");
        // The socket file appears when it is bound, a moment before the scheduler listens on it and takes
        // requests; the scheduler logs that moment.
        if (!test::waitUntil([&] { return QFileInfo::exists(socketPath()) && log().contains(u"Listening to"); }, 15000))
            return QStringLiteral("cupsd did not start listening on its socket");
        return {};
    }

    /** Stops the scheduler where it is, as a hung print server: requests wait, unanswered, until resume(). */
    void pause() { ::kill(pid_t(_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(_process.processId()), SIGCONT); }
    pid_t pid() const { return pid_t(_process.processId()); }

    /** The states of every job the scheduler knows of, finished or not. */
    QList<ipp_jstate_t> jobStates() const
    {
        QList<ipp_jstate_t> states;
        const QByteArray socket = socketPath().toUtf8();
        http_t* http = httpConnect2(socket.constData(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                    30000, nullptr);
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

    QString socketPath() const { return _root.filePath(QStringLiteral("cups.sock")); }
    QString outputPath() const { return _output.filePath(QStringLiteral("out.prn")); }
    QString log() const { return QString::fromUtf8(readFile(_output.filePath(QStringLiteral("error_log")))); }

private:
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
        const QByteArray printers = "<Printer " + Queue.toUtf8() + ">\nDeviceURI capture:" + output
            + "/out.prn\nState Idle\nAccepting Yes\nShared No\n</Printer>\n";
        const QByteArray backend = "#!/bin/sh\n[ $# -eq 0 ] && exit 0\nsleep " + QByteArray::number(_printSeconds)
            + "\nif [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"${DEVICE_URI#capture:}\"\n";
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

    int _printSeconds;
    QTemporaryDir _root;
    QTemporaryDir _output;
    QProcess _process;
};

} // namespace

extern "C" ipp_t* cupsDoRequest(http_t* http, ipp_t* request, const char* resource)
{
    using Request = ipp_t* (*)(http_t*, ipp_t*, const char*);
    static const auto library = reinterpret_cast<Request>(::dlsym(RTLD_NEXT, "cupsDoRequest"));
    if (ippGetOperation(request) == IPP_OP_RELEASE_JOB) {
        if (const pid_t scheduler = schedulerToStopAtRelease.exchange(0)) {
            ::kill(scheduler, SIGSTOP);
            stoppedAtRelease = true;
        }
    }
    return library(http, request, resource);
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

struct ReleaseStopCase
{
    const char* name;
    /** How long the printer takes to print a job. */
    int printSeconds;
};

class ASchedulerThatStopsAtRelease : public ::testing::TestWithParam<ReleaseStopCase>
{
};

// The job is in, on hold, and the scheduler stops as it is asked to let it print: the cashier is told that
// the ticket did not print once the limit passes, whatever the printer's speed, and the job never prints
// unless the printer had it before the cancel came (then the late report says it did).
TEST_P(ASchedulerThatStopsAtRelease, IsToldAtTheLimitWhateverThePrintersSpeed)
{
    using namespace std::chrono_literals;
    PrivateCupsServer server(GetParam().printSeconds);
    const QString notRunning = server.start();
    if (!notRunning.isEmpty())
        GTEST_SKIP() << "CUPS printing not tested: " << notRunning.toStdString();
    auto catalogue = std::make_shared<test::FakePrinterCatalogue>();
    catalogue->printers = {{Queue, Queue, true}};
    constexpr auto limit = 2s;
    TimedPrintSystem system(catalogue, std::make_shared<CupsRawPrintService>(server.socketPath()),
                            {.listing = 5s, .printing = limit});
    std::atomic<int> latePrints {0};
    system.setLatePrintReport([&](const QString&) { ++latePrints; });

    stoppedAtRelease = false;
    schedulerToStopAtRelease = server.pid();
    QElapsedTimer clock;
    clock.start();
    const QString answer = system.printRaw(Queue, QStringLiteral("Korvel POS V000001"), buildEscPosTestTicket(58));
    const qint64 answeredAfterMs = clock.elapsed();
    schedulerToStopAtRelease = 0;
    ASSERT_TRUE(stoppedAtRelease) << "the scheduler was to stop at the release";
    EXPECT_EQ(answer, TimedPrintSystem::noAnswerCause(limit));
    EXPECT_GE(answeredAfterMs, 2000);
    EXPECT_LT(answeredAfterMs, 3000) << "told at the limit";

    server.resume();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QList<ipp_jstate_t> states = server.jobStates();
            return states.size() == 1 && states.front() >= IPP_JSTATE_CANCELED;
        },
        30000))
        << server.log().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            try {
                return system.installedPrinters().size() == 1;
            } catch (const KorvelError&) {
                return false; // the call given up on has not come back yet
            }
        },
        30000));
    if (server.jobStates() == QList<ipp_jstate_t> {IPP_JSTATE_COMPLETED})
        EXPECT_EQ(latePrints, 1) << "printed after all: the cashier is told";
    else
        EXPECT_TRUE(readFile(server.outputPath()).isEmpty()) << "the cashier was told the ticket did not print";
}

INSTANTIATE_TEST_SUITE_P(Printers, ASchedulerThatStopsAtRelease,
                         ::testing::Values(ReleaseStopCase {"PrintsAtOnce", 0}, ReleaseStopCase {"TakesLong", 15}),
                         [](const auto& row) { return std::string(row.param.name); });
