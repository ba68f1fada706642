#pragma once

#include "database/tables/sale_items_table.h"
#include "database/tables/sale_returns_table.h"
#include "database/tables/sales_table.h"
#include "korvel_register_shared/esc_pos_ticket.h"
#include "korvel_register_shared/printer_driver.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <functional>
#include <optional>

namespace korvel {

class PrinterSettingsRepository;
class Repositories;

/** One stored sale with what its ticket needs, read together on the database worker. */
struct SalePrintRecord
{
    Sale sale;
    /** In line order. */
    QList<SaleItem> items;
    /** Newest first. */
    QList<SaleReturn> returns;
    /** The cashier's name; nothing when the user is not found. */
    std::optional<QString> cashierName;
    /** The business profile's name as stored; nothing without a profile. */
    std::optional<QString> businessName;
};

/** What the caller of printSale passes. Amounts in cents. */
struct SalePrintOptions
{
    /** The amount handed over just now; nothing reads it from the sale. */
    std::optional<qint64> paidCents;
    std::optional<qint64> changeCents;
    /** A copy asked for later: prints the "REIMPRESIÓN" banner when the sale has no returns. */
    bool reprint = false;
};

/**
 * The one way to the receipt printer. It turns a stored sale into a ticket with what remains after its
 * returns, builds the ESC/POS bytes with the logo and sends them to the printer of the settings.
 *
 * Settings are read on the calling (UI) thread; the sale is read on the database worker; the logo
 * conversion, the printer's lookup and the raw print run on a print thread of this object, never on the
 * UI thread or the database worker. The print system is only ever asked from this object's threads
 * (give it a TimedPrintSystem, so that a server that stops answering fails the print in seconds).
 * Each print's future fails with ThermalPrinterException (or the error of a lower layer) and never
 * changes the sale, the settings or the logo cache.
 */
class ThermalPrinterRepository : public QObject
{
    Q_OBJECT

public:
    /** Reads one sale for printing on the database worker; nothing when no such sale exists. */
    using SaleReader = std::function<QFuture<std::optional<SalePrintRecord>>(const QString& saleId)>;
    /** The brand settings' logo path; read on the UI thread at each print. */
    using LogoPathSource = std::function<std::optional<QString>()>;

    ThermalPrinterRepository(PrinterSettingsRepository& settings, SaleReader readSale, LogoPathSource logoPath,
                             PrinterCatalogue& catalogue, RawPrintService& printService, QObject* parent = nullptr);
    /** Waits for the prints under way. */
    ~ThermalPrinterRepository() override;

    /**
     * Prints a stored sale as job "Korvel POS " + folio. A missing or cancelled sale is refused, and so
     * is a sale whose ticket is still printing (stillPrintingMessage()): one ticket of a sale at a time.
     */
    QFuture<void> printSale(const QString& saleId, const SalePrintOptions& options = {});
    /** The refusal of a print of a sale whose ticket has not finished printing. */
    static QString stillPrintingMessage();
    /** Prints finished ticket data (a quote) as job "Korvel POS " + folio. */
    QFuture<void> printData(const ThermalTicketData& data);
    /** Prints the test ticket as job "Prueba Korvel POS". */
    QFuture<void> printTest();
    /**
     * The printers that can be chosen, listed on a thread of this object; fails with the catalogue's
     * error (ThermalPrinterException when the print system does not answer).
     */
    QFuture<QList<PrinterDevice>> discoverPrinters();

    /** The ticket data of a sale record. Throws ThermalPrinterException for a cancelled sale. */
    static ThermalTicketData ticketDataForSale(const SalePrintRecord& record, const SalePrintOptions& options);
    /** Reads a sale for printing from the tables (on the database worker). */
    static std::optional<SalePrintRecord> readSale(Repositories& repositories, const QString& saleId);

private:
    using TicketBuilder = std::function<QByteArray(const QByteArray& logo, int paperWidthMm)>;

    /** Reads the settings and hands the build, the printer's lookup and the raw job to the print thread. */
    void startSend(const std::shared_ptr<QPromise<void>>& promise, TicketBuilder build, const QString& jobName);
    QFuture<QByteArray> logoRaster(int paperWidthMm);

    PrinterSettingsRepository& _settings;
    SaleReader _readSale;
    LogoPathSource _logoPath;
    PrinterDriver _driver;
    /** Conversions under way or done, by "<path>|<width>" ("null|<width>" for the default logo). */
    QHash<QString, QFuture<QByteArray>> _logoCache;
    /** The sales whose ticket is on its way to the printer. */
    QSet<QString> _salesPrinting;
    QThreadPool _printThread;
    /** Listing apart from printing: the settings screen never waits behind a print. */
    QThreadPool _listThread;
};

} // namespace korvel
