/*
 * Checks how a stored sale turns into ticket data and how the ticket reaches a print system. The
 * first tests read a record from the database, sometimes alter it in memory, and compare the
 * ticket data or labels made from it, with no printer involved. The next ones print through fakes
 * that record the jobs, and compare names and bytes. The last ones use a print system that holds
 * its calls until released, to check time limits, refused copies and that the caller is not
 * blocked.
 */
#include "korvel_register_shared/esc_pos_builder.h"
#include "korvel_register_shared/preferences.h"
#include "korvel_register_shared/printer_settings_repository.h"
#include "korvel_register_shared/ticket_logo.h"
#include "korvel_register_shared/timed_print_system.h"
#include "repositories/repository_test_fixture.h"
#include "repositories/sale_payment_label.h"
#include "repositories/thermal_printer_repository.h"
#include "support/event_loop.h"
#include "support/fake_printers.h"

#include <QDir>
#include <QFile>
#include <QImage>

using namespace korvel;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins the test database to a printer repository built on fakes. The sale helpers write rows
// under fixed ids, so addSale() can run once per test, and it must come before returnFirstLine()
// and record().
class ThermalPrinterRepositoryTest : public test::RepositoryTest
{
protected:
    ThermalPrinterRepositoryTest()
    {
        // The one printer listed is also the one chosen in the settings. The enabled switch is
        // left off.
        catalogue.printers = {{u"termica"_s, u"termica"_s, true}};
        settings.setPrinter(u"termica"_s, u"termica"_s);
        addUser(u"u1"_s, u"cashier"_s);
    }

    /** A cash sale V000001 of two lines: 1 × $10.00 and 2 × $10.00, paid with $50.00. */
    void addSale(const QString& status = u"completed"_s)
    {
        SalesCompanion sale
            = SalesCompanion::insert(u"s1"_s, u"V000001"_s, u"r1"_s, u"u1"_s, u"KV-TEST"_s, 3000, 3000, u"cash"_s);
        // The amounts agree with one another: 1000 + 2000 gives the total of 3000, and 5000 − 3000
        // gives the change of 2000. The expected values in the tests build on this.
        sale.tenderedCents = 5000;
        sale.changeCents = 2000;
        sale.status = status;
        db.insert(SalesTable(), sale);
        db.insert(SaleItemsTable(), SaleItemsCompanion::insert(u"i1"_s, u"s1"_s, u"p1"_s, u"Jabón"_s, 1, 1000, 1000));
        db.insert(SaleItemsTable(), SaleItemsCompanion::insert(u"i2"_s, u"s1"_s, u"p2"_s, u"Arroz"_s, 2, 1000, 2000));
    }

    // Records the whole first line as returned, with a refund of 1000, and leaves the sale and its
    // items as they were: the ticket code has to work out what remains.
    void returnFirstLine()
    {
        db.insert(SaleReturnsTable(),
                  SaleReturnsCompanion::insert(u"ret1"_s, u"s1"_s, u"i1"_s, u"p1"_s, u"Jabón"_s, 1, 1000, u"Defecto"_s,
                                               u"r1"_s, u"u1"_s));
    }

    // Reads the database on each call, so a return added in between shows up. The sale must exist,
    // as the result is dereferenced.
    SalePrintRecord record() { return *ThermalPrinterRepository::readSale(repositories, u"s1"_s); }

    /** A printing service that lists with @p printers and prints with @p jobs, without a logo. */
    std::unique_ptr<ThermalPrinterRepository> printerOn(PrinterCatalogue& printers, RawPrintService& jobs)
    {
        // The caller declares the catalogue and the print service before the printer it gets here,
        // so that they outlive it.
        return std::make_unique<ThermalPrinterRepository>(
            settings,
            [this](const QString& saleId) {
                // The sale is read during this call, and the future comes back already finished.
                return QtFuture::makeReadyFuture(ThermalPrinterRepository::readSale(repositories, saleId));
            },
            [] { return std::nullopt; }, printers, jobs);
    }

    /** Waits for a print; the failure's message, or empty when it printed. */
    QString outcome(QFuture<void> print)
    {
        // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(test::waitUntil([&] { return print.isFinished(); }));
        try {
            // Rethrows the exception kept in the future, which is how a failed print shows its
            // cause. KorvelError is caught ahead of std::exception so that its own message is the
            // one compared.
            print.waitForFinished();
        } catch (const KorvelError& error) {
            return error.message();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

    // Members are built in this order and destroyed in reverse. The preferences need the folder,
    // the settings need the preferences, and the printer comes last because it is given the
    // settings and both fakes.
    test::TempFolder prefsFolder;
    Preferences preferences {prefsFolder.filePath(u"korvel_pos.ini"_s)};
    PrinterSettingsRepository settings {preferences};
    test::FakePrinterCatalogue catalogue;
    test::FakeRawPrintService printService;
    // The printer's lambda reads this when called, so a test can set it after the printer is
    // built.
    std::optional<QString> logoPath;
    ThermalPrinterRepository printer {settings,
                                      [this](const QString& saleId) {
                                          return QtFuture::makeReadyFuture(
                                              ThermalPrinterRepository::readSale(repositories, saleId));
                                      },
                                      [this] { return logoPath; }, catalogue, printService};
};

} // namespace

// With 1000 of the 3000 returned, the total drops to 2000 while the paid amount stays at 5000. The
// change becomes 2000 + 1000 = 3000, so paid less total still equals change.
TEST_F(ThermalPrinterRepositoryTest, ReturnsLeaveOnlyWhatTheCustomerKeeps)
{
    addSale();
    returnFirstLine();
    const ThermalTicketData data = ThermalPrinterRepository::ticketDataForSale(record(), {});
    // Fatal, since the next line indexes the list.
    ASSERT_EQ(data.items.size(), 1);
    EXPECT_EQ(data.items[0].name, u"Arroz"_s);
    EXPECT_EQ(data.subtitle, u"REIMPRESIÓN ACTUALIZADA"_s);
    EXPECT_EQ(data.totalCents, 2000);
    EXPECT_EQ(data.paidCents, 5000);
    EXPECT_EQ(data.changeCents, 3000) << "the stored change plus the refund";
    EXPECT_FALSE(ThermalPrinterRepository::ticketDataForSale(record(), {.reprint = true}).reprint)
        << "a sale with returns carries the subtitle, not the banner";
}

TEST_F(ThermalPrinterRepositoryTest, HeadingFallsBackWithoutProfileOrUser)
{
    addSale();
    SalePrintRecord sale = record();
    EXPECT_EQ(sale.cashierName, u"Nombre u1"_s);
    sale.cashierName.reset();
    // A name of nothing but spaces must count as missing, like the cashier's name reset above.
    sale.businessName = u"   "_s;
    const ThermalTicketData data = ThermalPrinterRepository::ticketDataForSale(sale, {.reprint = true});
    EXPECT_EQ(data.businessName, u"Korvel POS"_s);
    EXPECT_EQ(data.cashierName, u"-"_s);
    // This sale has no returns, so the reprint flag passes through and no subtitle takes its
    // place.
    EXPECT_TRUE(data.reprint);
    EXPECT_EQ(data.subtitle, std::nullopt);
    EXPECT_EQ(data.paymentLabel, u"Efectivo"_s);
}

// A ticket's unit price is the subtotal divided by the quantity when that multiplies back exactly,
// and the stored price otherwise. The first line gives 1000 / 3 = 333, and 333 × 3 = 999, so the
// stored 350 stays. The second gives 2500 / 0.5 = 5000, and 5000 × 0.5 = 2500, so 5000 replaces
// the stored 1000.
TEST_F(ThermalPrinterRepositoryTest, UnitPriceIsDerivedOnlyWhenItMultipliesBack)
{
    addSale();
    SalePrintRecord sale = record();
    sale.items[0].quantity = 3;
    sale.items[0].unitPriceCents = 350;
    sale.items[1].quantity = 0.5;
    sale.items[1].subtotalCents = 2500;
    // Keeps the totals in step with the altered lines: 1000 + 2500 = 3500.
    sale.sale.totalCents = sale.sale.subtotalCents = 3500;
    const ThermalTicketData data = ThermalPrinterRepository::ticketDataForSale(sale, {});
    ASSERT_EQ(data.items.size(), 2);
    EXPECT_EQ(data.items[0].unitPriceCents, 350) << "333 × 3 does not give 1000 back";
    EXPECT_EQ(data.items[1].unitPriceCents, 5000);
}

TEST_F(ThermalPrinterRepositoryTest, PaymentDetailLinesForMixedAndDollars)
{
    addSale();
    SalePrintRecord sale = record();
    sale.sale.paymentType = u"mixed"_s;
    sale.sale.cardAmountCents = 1000;
    sale.sale.dollarCentsUsd = 1000;
    // The rate is in thousandths of a peso per dollar: 17500 is 17.50, and 1000 US cents at that
    // rate make 17500 centavos, or $175.00. No cash amount is set, and its line still appears, as
    // $0.00.
    sale.sale.exchangeRateMillis = 17500;
    sale.sale.dollarAmountCents = 17500;
    EXPECT_EQ(
        ThermalPrinterRepository::ticketDataForSale(sale, {}).extraLines,
        (QStringList {u"Efectivo: $0.00"_s, u"Tarjeta: $10.00"_s, u"Dólares: $10.00 USD (TC 17.50) = $175.00"_s}));
    // The card amount is still set from the mixed case, yet a sale paid in dollars shows the
    // dollar line alone.
    sale.sale.paymentType = u"dollar"_s;
    EXPECT_EQ(ThermalPrinterRepository::ticketDataForSale(sale, {}).extraLines,
              QStringList {u"Dólares: $10.00 USD (TC 17.50) = $175.00"_s});
    // The rate the sale took, to the thousandth it stored.
    sale.sale.exchangeRateMillis = 17235;
    // 1000 US cents at 17.235 make 17235 centavos. The third decimal is printed here because it is
    // not zero, whereas 17.500 above shows as 17.50.
    sale.sale.dollarAmountCents = 17235;
    EXPECT_EQ(ThermalPrinterRepository::ticketDataForSale(sale, {}).extraLines,
              QStringList {u"Dólares: $10.00 USD (TC 17.235) = $172.35"_s});
}

TEST_F(ThermalPrinterRepositoryTest, PaymentLabels)
{
    Sale sale {};
    // The last row is a type without a label of its own, which comes back unchanged.
    const std::pair<const char*, const char*> cases[]
        = {{"cash", "Efectivo"},  {"card", "Tarjeta"},   {"mixed", "Mixto"},      {"other", "Otro"},
           {"dollar", "Dólares"}, {"credit", "Crédito"}, {"transfer", "transfer"}};
    for (const auto& [type, label] : cases) {
        sale.paymentType = QString::fromUtf8(type);
        EXPECT_EQ(salePaymentLabel(sale), QString::fromUtf8(label)) << type;
    }
    // A sale's own label takes the place of the general "Otro".
    sale.paymentType = u"other"_s;
    sale.otherLabel = u"Transferencia"_s;
    EXPECT_EQ(salePaymentLabel(sale), u"Transferencia"_s);
    sale.otherLabel = QString();
    EXPECT_EQ(salePaymentLabel(sale), u"Otro"_s) << "an empty label reads like an absent one";
}

TEST_F(ThermalPrinterRepositoryTest, PrintSaleSendsTheTicketAsItsFolio)
{
    addSale();
    EXPECT_EQ(outcome(printer.printSale(u"s1"_s, {.paidCents = 5000, .changeCents = 2000})), QString());
    const auto jobs = printService.jobs();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].printerName, u"termica"_s);
    EXPECT_EQ(jobs[0].jobName, u"Korvel POS V000001"_s);
    // The expected bytes come from the same builders that a print uses, so this checks that the
    // right data, logo and width reach them, not the ESC/POS layout itself. With no logo path set,
    // the logo is the bundled asset, and 58 is the width in use when the test sets none.
    const ThermalTicketData data
        = ThermalPrinterRepository::ticketDataForSale(record(), {.paidCents = 5000, .changeCents = 2000});
    EXPECT_EQ(jobs[0].bytes, buildEscPosTicket(data, escPosLogoRasterFromAsset(58), 58));
}

TEST_F(ThermalPrinterRepositoryTest, RefusalsAndFailuresPrintNothing)
{
    // The first two refusals come before the print service is reached, so its job list stays
    // empty.
    EXPECT_EQ(outcome(printer.printSale(u"nope"_s)), u"No se encontró la venta."_s);
    addSale(u"cancelled"_s);
    EXPECT_EQ(outcome(printer.printSale(u"s1"_s)), u"Una venta cancelada no genera una copia para el cliente."_s);
    EXPECT_TRUE(printService.jobs().isEmpty());
    // A text answer from the service stands for a failure, and the message carries it in
    // parentheses. The test ticket is used here because the stored sale is cancelled and would be
    // refused earlier.
    printService.setAnswer(u"sin papel"_s);
    EXPECT_EQ(outcome(printer.printTest()), u"El sistema no pudo imprimir (sin papel)."_s);
}

TEST_F(ThermalPrinterRepositoryTest, TestTicketAndQuotesIgnoreTheSwitch)
{
    // The width is set so that the expected test ticket shows it reached both the ticket and the
    // logo.
    settings.setPaperWidth(80);
    EXPECT_FALSE(settings.load().enabled);
    EXPECT_EQ(outcome(printer.printTest()), QString());
    // The quote has no items; its folio is what the job name is checked against.
    ThermalTicketData quote;
    quote.folio = u"C000003"_s;
    quote.subtitle = u"COTIZACIÓN"_s;
    EXPECT_EQ(outcome(printer.printData(quote)), QString());
    const auto jobs = printService.jobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].jobName, u"Prueba Korvel POS"_s);
    EXPECT_EQ(jobs[0].bytes, buildEscPosTestTicket(80, u"KORVEL POS"_s, escPosLogoRasterFromAsset(80)));
    EXPECT_EQ(jobs[1].jobName, u"Korvel POS C000003"_s);
}

TEST_F(ThermalPrinterRepositoryTest, LogoIsConvertedOncePerPathAndWidthAndAFailedReadIsRetried)
{
    const QString path = prefsFolder.filePath(u"logo.png"_s);
    // The spaces around the path must be trimmed away, or the prints below would not find the
    // file.
    logoPath = u"  "_s + path + u" "_s;
    ASSERT_TRUE(QDir().mkdir(path)) << "a folder where the file should be cannot be read";
    // An unreadable logo fails the print instead of falling back to the bundled one, and the
    // failure must not be remembered for this path.
    EXPECT_FALSE(outcome(printer.printTest()).isEmpty());

    ASSERT_TRUE(QDir().rmdir(path));
    QImage logo(60, 20, QImage::Format_RGBA8888);
    logo.fill(Qt::white);
    // A short black stroke makes this image convert to other bytes than the plain white one that
    // replaces it later.
    for (int x = 20; x < 40; ++x)
        logo.setPixelColor(x, 10, Qt::black);
    ASSERT_TRUE(logo.save(path));
    const QByteArray firstLogo = escPosLogoRasterFromPng(fileBytes(path), 58);
    EXPECT_EQ(outcome(printer.printTest()), QString());
    // Overwrites the file under the same path, so a second conversion would give different bytes.
    logo.fill(Qt::white);
    ASSERT_TRUE(logo.save(path));
    // Without this difference the last comparison would pass whether or not the first conversion
    // was kept.
    ASSERT_NE(escPosLogoRasterFromPng(fileBytes(path), 58), firstLogo);
    EXPECT_EQ(outcome(printer.printTest()), QString());

    const auto jobs = printService.jobs();
    // The print that failed on the folder sent no job, which leaves the two successful ones.
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[1].bytes, buildEscPosTestTicket(58, u"KORVEL POS"_s, firstLogo))
        << "the first conversion stays for the same path and width";
}

TEST_F(ThermalPrinterRepositoryTest, APrintSystemThatNeverAnswersFailsEveryRoadWithoutBlockingTheCaller)
{
    addSale();
    auto silent = std::make_shared<test::SilentPrintSystem>();
    // The same object serves as printer list and as job receiver. The limits are short to keep the
    // test quick; in the message, 30 ms reads as 1 s.
    TimedPrintSystem system(silent, silent, {.listing = 30ms, .printing = 30ms});
    const std::unique_ptr<ThermalPrinterRepository> stuckPrinter = printerOn(system, system);
    ThermalPrinterRepository& stuck = *stuckPrinter;

    // Each call returns at once: the print system is asked on the printer's threads only.
    QFuture<void> sale = stuck.printSale(u"s1"_s);
    QFuture<void> reprint = stuck.printSale(u"s1"_s, {.reprint = true});
    QFuture<void> testTicket = stuck.printTest();
    EXPECT_FALSE(silent->askedOn(std::this_thread::get_id()));

    // The copy of a sale whose ticket is still on its way is refused at once.
    EXPECT_EQ(outcome(reprint), ThermalPrinterRepository::stillPrintingMessage());
    // Whichever reaches the system first waits out the limit; the other fails at once behind it.
    QStringList causes;
    // Which of the two prints gets to the system first is not fixed, so the causes are cut at
    // their first full stop and sorted before they are compared.
    for (QFuture<void> print : {sale, testTicket})
        causes << outcome(print).section(u'.', 0, 0);
    causes.sort();
    EXPECT_EQ(causes, (QStringList {u"El servicio de impresión no respondió en 1 s"_s,
                                    u"El servicio de impresión sigue sin responder"_s}));
    // Listing the printers goes through the same stuck system, so it fails as well and adds no
    // second call.
    QFuture<QList<PrinterDevice>> listing = stuck.discoverPrinters();
    EXPECT_TRUE(test::waitUntil([&] { return listing.isFinished(); }));
    EXPECT_THROW(listing.waitForFinished(), ThermalPrinterException);
    EXPECT_EQ(silent->calls(), 1) << "one stuck call at a time";
    EXPECT_FALSE(silent->askedOn(std::this_thread::get_id()));
    // Lets the held call return before the test's objects go away.
    silent->release();
}

TEST_F(ThermalPrinterRepositoryTest, ASalePrintsOneTicketAtATimeSoACopyAskedMeanwhileMakesNoSecond)
{
    addSale();
    // A busy scheduler: it lists its printers at once and holds each job until released.
    test::SilentPrintSystem busy;
    busy.listingAnswers = true;
    // No timed layer here, so the ticket can stay held for as long as the test needs.
    const std::unique_ptr<ThermalPrinterRepository> slowPrinter = printerOn(busy, busy);
    ThermalPrinterRepository& slow = *slowPrinter;

    QFuture<void> ticket = slow.printSale(u"s1"_s, {.paidCents = 5000, .changeCents = 2000});
    // Waiting for the job to arrive makes sure that the copy is asked for while the ticket is
    // under way.
    ASSERT_TRUE(test::waitUntilEquals([&] { return busy.calls(); }, 1)) << "the ticket reached the system";
    QFuture<void> copy = slow.printSale(u"s1"_s, {.reprint = true});
    // Checked before the release: afterwards, a copy queued behind the ticket could have finished
    // too.
    EXPECT_TRUE(copy.isFinished()) << "the copy is refused at once, not queued behind the ticket";

    busy.release();
    EXPECT_EQ(outcome(copy), ThermalPrinterRepository::stillPrintingMessage());
    EXPECT_EQ(outcome(ticket), QString());
    EXPECT_EQ(busy.printed(), QStringList {u"Korvel POS V000001"_s});
    // Once the ticket is out, a copy prints.
    QString later = ThermalPrinterRepository::stillPrintingMessage();
    // The sale may still count as printing for a moment after its ticket's future finishes, so the
    // copy is asked for again until it is accepted. The text starts as the refusal so that the
    // first pass asks, and once it is empty no further copy is sent, which keeps the total at two.
    ASSERT_TRUE(test::waitUntil([&] {
        if (!later.isEmpty())
            later = outcome(slow.printSale(u"s1"_s, {.reprint = true}));
        return later.isEmpty();
    }));
    EXPECT_EQ(busy.printed().size(), 2);
}

struct PrintDeadlineCase
{
    // Becomes part of the test's name, so it may hold letters, digits and underscores but no
    // spaces.
    const char* name;
    /** How long the listing takes before the job hangs; nothing when the listing hangs. */
    std::optional<std::chrono::milliseconds> listingTakes;
    // The whole message expected, which tells a listing that hung from a job that hung.
    QString failure;
    /** When the print fails, counted from its start. */
    std::chrono::milliseconds failsAfter;
};

// GoogleTest finds this by the argument's type and shows the row's name in place of its raw bytes.
void PrintTo(const PrintDeadlineCase& row, std::ostream* out)
{
    *out << row.name;
}

class ThermalPrintDeadlineTest : public ThermalPrinterRepositoryTest,
                                 public testing::WithParamInterface<PrintDeadlineCase>
{ };

// The printing limit covers the listing as well. When the listing takes 700 ms of the 1200, the
// job has 500 ms left and the print fails at about 1200 ms; a fresh limit for the job would put
// that at 1900. When the listing never answers, its own limit of 800 ms ends the print.
TEST_P(ThermalPrintDeadlineTest, APrintFailsWithinItsPrintingLimitWhateverItsListingTook)
{
    using namespace std::chrono;
    addSale();
    auto scheduler = std::make_shared<test::SilentPrintSystem>();
    scheduler->listingAnswers = GetParam().listingTakes.has_value();
    scheduler->listingTakes = GetParam().listingTakes.value_or(0ms);
    TimedPrintSystem system(scheduler, scheduler, {.listing = 800ms, .printing = 1200ms});
    const std::unique_ptr<ThermalPrinterRepository> timed = printerOn(system, system);

    // Taken before the call, since the limit runs from the start of the print.
    const auto start = steady_clock::now();
    EXPECT_EQ(outcome(timed->printSale(u"s1"_s)), GetParam().failure);
    const auto failedAfter = duration_cast<milliseconds>(steady_clock::now() - start);
    EXPECT_GE(failedAfter, GetParam().failsAfter);
    // The 400 ms of slack allow for a slow machine and still tell the cases apart: 1200 + 400 =
    // 1600 stays below 1900.
    EXPECT_LT(failedAfter, GetParam().failsAfter + 400ms)
        << "failed after " << failedAfter.count() << " ms: the listing's time and the job's wait add up";
    scheduler->release();
    // Once released, the held job has to come back before the printed list means anything. One job
    // is expected if the listing answered, and none if it hung, as no job was sent then.
    ASSERT_TRUE(test::waitUntilEquals([&] { return scheduler->answeredJobs(); }, scheduler->listingAnswers ? 1 : 0));
    EXPECT_TRUE(scheduler->printed().isEmpty()) << "a print given up on never prints";
}

// 700 ms lies just inside the listing limit of 800, so that row gets past the listing and spends
// the rest of its time on the job.
INSTANTIATE_TEST_SUITE_P(
    Schedulers, ThermalPrintDeadlineTest,
    testing::Values(
        PrintDeadlineCase {"ListsJustInTimeThenHoldsTheJob", 700ms,
                           u"El sistema no pudo imprimir (el servicio de impresión no respondió en 1 s)."_s, 1200ms},
        PrintDeadlineCase {"NeverLists", std::nullopt,
                           u"El servicio de impresión no respondió en 1 s. Revisa que la impresora y su servidor "
                           u"estén encendidos y conectados."_s,
                           800ms}),
    [](const testing::TestParamInfo<PrintDeadlineCase>& row) { return std::string(row.param.name); });
