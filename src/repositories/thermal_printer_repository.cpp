/*
 * Turns sales, finished ticket data and a test page into printer jobs without holding up the
 * caller. One promise travels down a chain of stages: the sale is read, its ticket data computed,
 * the logo raster obtained, and the bytes built and sent on the print thread, where the promise is
 * finished. Each stage runs inside runOrFail, so the first throw ends the promise and the later
 * stages do not start. The logo cache and the set of sales being printed are not touched from the
 * pool threads, which is why they carry no lock.
 */
#include "repositories/thermal_printer_repository.h"

#include "database/korvel_database.h"
#include "database/sale_receipt_amounts_for.h"
#include "korvel_core_sql/database_file_guard.h"
#include "korvel_register_shared/esc_pos_builder.h"
#include "korvel_register_shared/exchange_rate.h"
#include "korvel_register_shared/printer_settings_repository.h"
#include "korvel_register_shared/sale_line_allocation.h"
#include "korvel_register_shared/ticket_logo.h"
#include "repositories/business_profile_repository.h"
#include "repositories/repositories.h"
#include "repositories/sale_payment_label.h"
#include "repositories/sales_repository.h"
#include "repositories/user_repository.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>

namespace korvel {

namespace {

// Quantities are doubles, so subtracting returns can leave a trace instead of zero: 0.8 - 0.7 -
// 0.1 gives about 8e-17. At or below this limit a line counts as fully returned.
constexpr double QuantityTolerance = 0.000001;

using VoidPromise = std::shared_ptr<QPromise<void>>;

// Shared because QPromise can only be moved, while the callbacks that carry it are copied and run
// after the calling method has returned.
VoidPromise startedPromise()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

// Runs step; a throw ends the promise with that exception. Whatever succeeds leaves the promise open
// for the later step that finishes it.
template <typename Step> void runOrFail(const VoidPromise& promise, Step step)
{
    try {
        step();
    } catch (...) {
        promise->setException(std::current_exception());
        promise->finish();
    }
}

// Calls onDone on context's thread once future has finished (successfully or not).
template <typename T, typename OnDone> void whenFinished(QFuture<T> future, QObject* context, OnDone onDone)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, onDone = std::move(onDone)] {
        // Deferred, because the watcher is still emitting its signal here and its future is read
        // on the next line.
        watcher->deleteLater();
        onDone(watcher->future());
    });
    // Set after the connection is made, so that a future which has already finished still reaches
    // onDone.
    watcher->setFuture(future);
}

QString jobNameFor(const QString& folio)
{
    return QStringLiteral("Korvel POS ") + folio;
}

// The two blocks are independent: a mixed sale that also took dollars gives three lines, a plain
// sale gives none.
QStringList paymentDetailLines(const Sale& sale)
{
    QStringList lines;
    if (sale.paymentType == u"mixed") {
        lines << QStringLiteral("Efectivo: ") + EscPosBuilder::money(sale.cashAmountCents.value_or(0))
              << QStringLiteral("Tarjeta: ") + EscPosBuilder::money(sale.cardAmountCents.value_or(0));
    }
    // A missing amount and a zero amount are treated alike, and passing this test is what allows
    // the dereference below.
    if (sale.dollarCentsUsd.value_or(0) > 0) {
        lines << QStringLiteral("Dólares: ") + EscPosBuilder::money(*sale.dollarCentsUsd) + QStringLiteral(" USD (TC ")
                + ExchangeRate::textOfMillis(sale.exchangeRateMillis) + QStringLiteral(") = ")
                + EscPosBuilder::money(sale.dollarAmountCents.value_or(0));
    }
    return lines;
}

QString businessNameOf(const SalePrintRecord& record)
{
    const QString trimmed = record.businessName.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Korvel POS") : trimmed;
}

// Items and receipt lines are paired by index, so both lists must keep the same order; the shorter
// one ends the loop.
QList<ThermalTicketItem> remainingItems(const QList<SaleItem>& items, const SaleReceiptAmounts& amounts)
{
    QList<ThermalTicketItem> result;
    for (qsizetype i = 0; i < items.size() && i < amounts.lines.size(); ++i) {
        const SaleItem& item = items[i];
        const SaleReceiptLine& line = amounts.lines[i];
        if (line.quantity <= QuantityTolerance)
            continue;
        result.append({item.productNameSnapshot, line.quantity,
                       displayedUnitPriceCents(line.subtotalCents, item.unitPriceCents, line.quantity),
                       line.subtotalCents, item.regularUnitPriceCents, item.adjustmentLabel});
    }
    return result;
}

// No path, or a path where no file exists, gives the default logo. A file that exists but cannot
// be opened is an error instead, so the print fails with the path in its message.
QByteArray convertLogo(const std::optional<QString>& path, int paperWidthMm)
{
    if (!path || !QFileInfo::exists(*path))
        return escPosLogoRasterFromAsset(paperWidthMm);
    DatabaseFileGuard::check(*path);
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw KorvelError(QStringLiteral("No se pudo leer el logo del ticket (") + *path + QStringLiteral(")."));
    return escPosLogoRasterFromPng(file.readAll(), paperWidthMm);
}

} // namespace

ThermalPrinterRepository::ThermalPrinterRepository(PrinterSettingsRepository& settings, SaleReader readSale,
                                                   LogoPathSource logoPath, PrinterCatalogue& catalogue,
                                                   RawPrintService& printService, QObject* parent)
    : QObject(parent)
    , _settings(settings)
    , _readSale(std::move(readSale))
    , _logoPath(std::move(logoPath))
    , _driver(catalogue, printService)
{
    // One print thread: jobs reach the printer in the order they were asked for.
    _printThread.setMaxThreadCount(1);
    _listThread.setMaxThreadCount(1);
}

// Jobs on both pools use _driver through a raw this, so none may outlive the members; a slow job
// holds the destructor for as long as it runs. A print still waiting for its sale or its logo gets
// no further, since its callback goes with this object.
ThermalPrinterRepository::~ThermalPrinterRepository()
{
    _listThread.waitForDone();
    _printThread.waitForDone();
}

QFuture<void> ThermalPrinterRepository::printSale(const QString& saleId, const SalePrintOptions& options)
{
    const VoidPromise promise = startedPromise();
    QFuture<void> result = promise->future();
    // A copy asked for while the sale's ticket is still on its way would come out as a second ticket.
    if (_salesPrinting.contains(saleId)) {
        // The refusal ends its own promise and returns before the insert below, so it neither sets
        // nor clears the mark of the print under way.
        runOrFail(promise, [] { throw ThermalPrinterException(stillPrintingMessage()); });
        return result;
    }
    _salesPrinting.insert(saleId);
    // Registered before any work starts, so that a failure in any later stage clears the mark too.
    // Otherwise the sale would be refused as still printing for as long as this object lives.
    whenFinished(result, this, [this, saleId](const QFuture<void>&) { _salesPrinting.remove(saleId); });
    // This outer guard catches a throw from _readSale itself. The callback runs later, when this
    // guard is gone, and therefore needs its own.
    runOrFail(promise, [&] {
        whenFinished(_readSale(saleId), this, [this, promise, options](QFuture<std::optional<SalePrintRecord>> read) {
            runOrFail(promise, [&] {
                // Rethrows whatever made the read fail, which passes that error on to the print's
                // future.
                const std::optional<SalePrintRecord> record = read.result();
                if (!record)
                    throw ThermalPrinterException(QStringLiteral("No se encontró la venta."));
                const ThermalTicketData data = ticketDataForSale(*record, options);
                startSend(
                    promise, [data](const QByteArray& logo, int width) { return buildEscPosTicket(data, logo, width); },
                    jobNameFor(data.folio));
            });
        });
    });
    return result;
}

QString ThermalPrinterRepository::stillPrintingMessage()
{
    return QStringLiteral("El ticket de esta venta aún se está imprimiendo; espera su aviso antes de reimprimirlo.");
}

// Nothing marks the folio as printing here: the same data asked for twice prints twice.
QFuture<void> ThermalPrinterRepository::printData(const ThermalTicketData& data)
{
    const VoidPromise promise = startedPromise();
    runOrFail(promise, [&] {
        startSend(
            promise, [data](const QByteArray& logo, int width) { return buildEscPosTicket(data, logo, width); },
            jobNameFor(data.folio));
    });
    return promise->future();
}

// Takes the same route as a real ticket, so a fault in the settings, the logo or the printer shows
// up here as well.
QFuture<void> ThermalPrinterRepository::printTest()
{
    const VoidPromise promise = startedPromise();
    runOrFail(promise, [&] {
        startSend(
            promise,
            [](const QByteArray& logo, int width) {
                return buildEscPosTestTicket(width, QStringLiteral("KORVEL POS"), logo);
            },
            QStringLiteral("Prueba Korvel POS"));
    });
    return promise->future();
}

// Throws on the calling thread when the first steps fail, so callers wrap it in runOrFail. The
// settings travel as a copy: a change made while the job is queued does not affect it.
void ThermalPrinterRepository::startSend(const std::shared_ptr<QPromise<void>>& promise, TicketBuilder build,
                                         const QString& jobName)
{
    // The settings are read here, on the UI thread; the print system is asked on the print thread only.
    const PrinterSettings settings = _settings.load();
    PrinterDriver::requireChosen(settings);
    const int width = settings.paperWidthMm;
    whenFinished(logoRaster(width), this,
                 [this, promise, build = std::move(build), settings, jobName, width](QFuture<QByteArray> logo) {
                     runOrFail(promise, [&] {
                         // Rethrows a failed conversion, in which case no print job is queued.
                         const QByteArray logoBlock = logo.result();
                         _printThread.start([this, promise, build, settings, jobName, width, logoBlock] {
                             runOrFail(promise, [&] {
                                 _driver.send(build(logoBlock, width), settings, jobName);
                                 // Finished only once send has returned, so a future that ends
                                 // without an exception means the job was handed over.
                                 promise->finish();
                             });
                         });
                     });
                 });
}

QFuture<QList<PrinterDevice>> ThermalPrinterRepository::discoverPrinters()
{
    auto promise = std::make_shared<QPromise<QList<PrinterDevice>>>();
    promise->start();
    QFuture<QList<PrinterDevice>> devices = promise->future();
    _listThread.start([this, promise] {
        try {
            promise->addResult(_driver.discover());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached on success and on failure alike; without it a failed listing would leave its
        // waiters hanging.
        promise->finish();
    });
    return devices;
}

// The cache holds futures rather than finished bytes, so a print that comes while the same logo is
// being converted waits for that conversion instead of queueing another.
QFuture<QByteArray> ThermalPrinterRepository::logoRaster(int paperWidthMm)
{
    std::optional<QString> path = _logoPath ? _logoPath() : std::nullopt;
    if (path) {
        *path = path->trimmed();
        if (path->isEmpty())
            path.reset();
    }
    // The raster depends on the paper width, so the width is part of the key: " /a/logo.png " at
    // 80 becomes "/a/logo.png|80". A blank path shares "null|80" with no path at all.
    const QString key = path.value_or(QStringLiteral("null")) + u'|' + QString::number(paperWidthMm);
    if (const auto cached = _logoCache.constFind(key); cached != _logoCache.constEnd())
        return *cached;
    // A promise rather than QtConcurrent::run, which would turn the read error into QUnhandledException.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    QFuture<QByteArray> conversion = promise->future();
    _printThread.start([promise, path, paperWidthMm] {
        try {
            promise->addResult(convertLogo(path, paperWidthMm));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    _logoCache.insert(key, conversion);
    // A logo file that could not be read is tried again at the next print.
    whenFinished(conversion, this, [this, key](QFuture<QByteArray> done) {
        try {
            // The future has already finished, so this does not block; it is called because it
            // rethrows a stored exception.
            done.waitForFinished();
        } catch (...) {
            _logoCache.remove(key);
        }
    });
    return conversion;
}

ThermalTicketData ThermalPrinterRepository::ticketDataForSale(const SalePrintRecord& record,
                                                              const SalePrintOptions& options)
{
    const Sale& sale = record.sale;
    if (sale.status == u"cancelled")
        throw ThermalPrinterException(QStringLiteral("Una venta cancelada no genera una copia para el cliente."));
    const SaleReceiptAmounts amounts = saleReceiptAmountsFor(sale, record.items, record.returns);
    const bool hasReturns = !record.returns.isEmpty();

    ThermalTicketData data;
    data.businessName = businessNameOf(record);
    data.folio = sale.folio;
    data.cashierName = record.cashierName.value_or(QStringLiteral("-"));
    data.dateText = sale.createdAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    data.items = remainingItems(record.items, amounts);
    data.discountCents = amounts.remainingDiscountCents;
    data.totalCents = amounts.netTotalCents;
    data.paymentLabel = salePaymentLabel(sale);
    if (hasReturns)
        data.subtitle = QStringLiteral("REIMPRESIÓN ACTUALIZADA");
    data.showPayment = true;
    // Without caller's amounts, take a sale of 100.00 paid with 120.00 and then 30.00 returned:
    // the total prints as 70.00, paid as 120.00 and change as 20.00 + 30.00 = 50.00.
    data.paidCents = options.paidCents.value_or(receivedTotalForSale(sale));
    // With returns, the refund joins the change so that paid - total still equals the change printed.
    data.changeCents = options.changeCents.value_or(sale.changeCents.value_or(0) + amounts.refundedCents);
    data.extraLines = paymentDetailLines(sale);
    // A sale with returns already carries the updated-reprint subtitle, so the plain banner is
    // left off.
    data.reprint = options.reprint && !hasReturns;
    data.cancelReason = sale.cancelReason;
    return data;
}

std::optional<SalePrintRecord> ThermalPrinterRepository::readSale(Repositories& repositories, const QString& saleId)
{
    std::optional<Sale> sale = repositories.sales().watchOne(saleId);
    if (!sale)
        return std::nullopt;
    SalePrintRecord record;
    record.sale = std::move(*sale);
    for (SaleItem& item : repositories.sales().watchItems(saleId))
        record.items.append(std::move(item));
    // Newest first.
    for (SaleReturn& row : repositories.database().connection().select<SaleReturnsTable>(
             QStringLiteral("SELECT * FROM sale_returns WHERE sale_id = ? ORDER BY created_at DESC, rowid DESC"),
             {saleId}))
        record.returns.append(std::move(row));
    // A user that is not found leaves the name unset, and ticketDataForSale then prints "-".
    if (const std::optional<User> user = repositories.users().getById(record.sale.userId))
        record.cashierName = user->name;
    if (const std::optional<BusinessProfile> profile = repositories.businessProfile().getProfile())
        record.businessName = profile->businessName;
    return record;
}

} // namespace korvel
