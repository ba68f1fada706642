/*
 * Sends a quote to the thermal printer in two asynchronous steps: a database job reads the ticket
 * data, then send() starts the print and follows its future through a watcher. Errors from either
 * step end in showFailure().
 */
#include "modules/quotes/presentation/print_quote.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/printer_settings.h"
#include "repositories/quote_print_record.h"
#include "repositories/thermal_printer_repository.h"
#include "services/app_services.h"
#include "services/printing_services.h"
#include "shared/widgets/snack_bar.h"

#include <QFutureWatcher>
#include <QWidget>

namespace korvel {

namespace {

void showFailure(QWidget* context, const std::exception& error)
{
    // A print that may have reached the printer says so in its own words.
    const QString message = QString::fromUtf8(error.what());
    SnackBar::showError(context, mayHavePrinted(error) ? message : QStringLiteral("No se pudo imprimir: ") + message);
}

void send(QWidget* context, AppServices& services, const ThermalTicketData& data)
{
    // A child of context, so it is destroyed along with that widget.
    auto* watcher = new QFutureWatcher<void>(context);
    const QString folio = data.folio;
    QObject::connect(watcher, &QFutureWatcher<void>::finished, context, [watcher, context, folio] {
        watcher->deleteLater();
        try {
            // Already finished here; the call is made to rethrow an exception kept in the future.
            watcher->future().waitForFinished();
        } catch (const std::exception& error) {
            showFailure(context, error);
            return;
        }
        SnackBar::show(context, QStringLiteral("Cotización ") + folio + QStringLiteral(" enviada a imprimir."));
    });
    try {
        watcher->setFuture(services.printing().thermalPrinter().printData(data));
    } catch (const KorvelError& error) {
        // printData() threw before giving a future, so finished() will not fire and the watcher is
        // freed here.
        watcher->deleteLater();
        showFailure(context, error);
    }
}

} // namespace

void printQuote(QWidget* context, AppServices& services, const Quote& quote)
{
    // The quote is copied into the job, which may outlast the caller's reference.
    services.db()
        .run([quote](Repositories& r) { return QuotePrintRecord::read(r, quote).ticketData(); })
        .then(context, [context, &services](const ThermalTicketData& data) { send(context, services, data); })
        .orElse(context, [context](const KorvelError& error) { showFailure(context, error); });
}

} // namespace korvel
