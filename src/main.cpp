#include "app/app_routes.h"
#include "app/application_locale.h"
#include "app/korvel_pos_app.h"
#include "app/startup_loading_page.h"
#include "app/termination_signals.h"
#include "app/window_size_guard.h"
#include "korvel_clock/local_time_zone.h"
#include "korvel_core_sql/async_result.h"
#include "korvel_core_sql/leftover_log.h"
#include "modules/cash_register/presentation/closing_exit.h"
#include "repositories/repositories.h"
#include "services/app_services.h"
#include "services/running_copy_lock.h"
#include "services/startup.h"
#include "shared/widgets/artwork.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QMessageBox>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <ctime>

using namespace korvel;

namespace {

/**
 * With KORVEL_TRACE_STARTUP set, writes when the first page of the router has been painted, in
 * milliseconds since the epoch, so a script can measure the cold start from the moment it launched us,
 * and the processor time used until then.
 */
class StartupTrace : public QObject
{
public:
    explicit StartupTrace(Router& router)
        : QObject(&router)
    {
        connect(&router, &Router::locationChanged, this, [this, &router] {
            if (!_done && router.currentPage() != nullptr)
                router.currentPage()->installEventFilter(this);
        });
    }

protected:
    bool eventFilter(QObject* page, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !_done) {
            _done = true;
            QTimer::singleShot(0, this, [location = page->objectName()] {
                // Wall clock since the epoch, and the processor time this process has used so far.
                qDebug().noquote() << "first frame" << location << QDateTime::currentMSecsSinceEpoch() << "cpu-ms"
                                   << std::clock() * 1000 / CLOCKS_PER_SEC;
            });
        }
        return false;
    }

private:
    bool _done = false;
};

/** Whether the last run left its log beside the data: it ended without closing it. Asks only its size. */
bool leftoverLogInDocuments()
{
    try {
        return LeftoverLog::liesBeside(korvelDatabaseFilePath());
    } catch (const std::exception&) {
        return false; // the failed-start page says what is wrong with the folder
    }
}

/**
 * What the opening of the data had to say, once it is open: the last run found the file changed by another
 * program, and its log was set aside (where, and that the file was opened as it is).
 */
void showOpeningNotice(AppServices& services, QWidget& window)
{
    deliver(
        services.db().run([](Repositories& repositories) { return repositories.database().takeOpeningNotice(); }),
        &window,
        [&window](const QString& notice) {
            if (notice.isEmpty())
                return;
            auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationName(), notice,
                                        QMessageBox::Ok, &window);
            box->setObjectName(QStringLiteral("openingNoticeBox"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        },
        [](const KorvelError&) {});
}

} // namespace

int main(int argc, char* argv[])
{
    pinLocalTimeZone();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel POS"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("Manrope"), 10));
    useMexicanSpanish(application);
    // A shutdown or a log-off ends the program as "Salir" does: the event loop ends, and the database is
    // closed with its log copied into the file, so the next start is an ordinary one.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application,
                     [] { ClosingExit::exit()(0); });

    // Before the database opens: one running copy per data folder; that copy settles a restore cut
    // short and removes stray temporary copies.
    std::unique_ptr<RunningCopyLock> runningCopy;
    std::unique_ptr<KorvelDatabase> database = KorvelDatabase::openInDocuments();
    const bool afterUnexpectedEnd = leftoverLogInDocuments();
    switch (claimDatabaseFoldersInDocuments(runningCopy)) {
    case StartupClaim::ThisCopy:
        break;
    case StartupClaim::OtherCopyCameForward:
        return 0;
    case StartupClaim::OtherCopyRunning:
        QMessageBox::information(nullptr, QApplication::applicationName(), RunningCopyLock::AlreadyRunningMessage);
        return 0;
    case StartupClaim::DataFolderUnavailable:
        // The failed-start page names the folder, and the data opens by itself once it can be written.
        openOnceDataFolderClaimed(*database, *runningCopy);
        break;
    }
    AppServices services(prepareStartup(defaultPreferencesPath(), std::move(database)));

    KorvelPosApp window(services, [&services](Router& router) { return appRoutes(services, router); });
    window.setWindowIcon(QIcon(Artwork::Logo));
    if (QScreen* screen = window.screen())
        window.resize(WindowSizeGuard::WorkingSize.boundedTo(screen->availableGeometry().size()));
    if (afterUnexpectedEnd)
        window.router().loadingPage()->sayCheckingAfterUnexpectedEnd();
    if (qEnvironmentVariableIsSet("KORVEL_TRACE_STARTUP"))
        new StartupTrace(window.router());
    window.show();
    // The keyboard starts in the window. Without a window manager to hand it over (a kiosk session), the
    // window took keys while inactive, so the focused card or field never showed its focus.
    window.activateWindow();
    if (runningCopy)
        QObject::connect(runningCopy.get(), &RunningCopyLock::comeForwardRequested, &window, [&window] {
            window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            window.show();
            window.raise();
            window.activateWindow();
        });

    // The start-up tasks run once the first frame is on screen and the data is open; the first page is
    // usable meanwhile. A start whose data could not be opened runs them once the failed-start page is
    // past: run against it, each would fail and never be tried again.
    QObject::connect(&window, &KorvelPosApp::firstFrameShown, &services, [&services, &window] {
        window.router().whenDataOpen(&services, [&services, &window] {
            showOpeningNotice(services, window);
            runStartupTasks(services);
        });
    });

    return QApplication::exec();
}
