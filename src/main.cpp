#include "app/app_services.h"
#include "app/startup.h"
#include "korvel_core_sql/async_result.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

using namespace korvel;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel POS"));

    AppServices services(prepareStartup(defaultPreferencesPath(), KorvelDatabase::openInDocuments()));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvel POS"));
    window.setMinimumSize(900, 600);
    auto* status = new QLabel(QStringLiteral("Abriendo la base de datos…"), &window);
    status->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(status);
    window.resize(1280, 800);
    window.show();

    // After the first frame, as the start-up tasks expect.
    QTimer::singleShot(0, &services, [&services, status] {
        runStartupTasks(services);
        deliver(
            services.db().run([](Repositories& repositories) {
                return repositories.database()
                    .connection()
                    .scalar(QStringLiteral("SELECT count(id) FROM products"))
                    ->toInteger();
            }),
            status,
            [status](qint64 products) {
                status->setText(QStringLiteral("Productos en el catálogo: %1").arg(products));
            },
            [status](const KorvelError& error) { status->setText(error.message()); });
    });

    return QApplication::exec();
}
