/*
 * Follows printer choices from storage to the print job. Settings go through a repository into
 * Preferences, a controller keeps a live state on top of that repository, and the driver combines
 * settings with the printer catalogue to hand bytes to a print service. Catalogue and service are
 * fakes, so no printer is needed. The register name, kept in the same preferences, is checked
 * last.
 */
#include "korvel_register_shared/preferences.h"
#include "korvel_register_shared/printer_driver.h"
#include "korvel_register_shared/printer_settings_controller.h"
#include "korvel_register_shared/printer_settings_repository.h"
#include "korvel_register_shared/register_name_repository.h"
#include "support/fake_printers.h"
#include "support/temp_folder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// The members depend on each other in declaration order: the store needs the folder, and the
// repository needs the store. Reordering them would use a member before it is built.
class PrinterSettingsTest : public testing::Test
{
protected:
    test::TempFolder _folder;
    Preferences _preferences {_folder.filePath(QStringLiteral("korvel_pos.ini"))};
    PrinterSettingsRepository _repository {_preferences};
};

} // namespace

TEST_F(PrinterSettingsTest, NothingStoredLoadsDisabledWithoutPrinterAtFiftyEight)
{
    const PrinterSettings settings = _repository.load();
    EXPECT_EQ(settings, PrinterSettings {});
    EXPECT_FALSE(settings.enabled);
    EXPECT_FALSE(settings.isConfigured());
    EXPECT_EQ(settings.paperWidthMm, 58);
}

TEST_F(PrinterSettingsTest, SavedValuesLoadBackUnderTheirKeys)
{
    _repository.setPrinter(QStringLiteral("EPSON_TM"), QStringLiteral("EPSON_TM"));
    _repository.setPaperWidth(80);
    _repository.setEnabled(true);
    // Reads past the repository, straight from the store, so that a swapped or renamed key shows
    // even if load() and the setters agree with each other.
    EXPECT_EQ(_preferences.stringValue(PreferenceKey::PrinterId), QStringLiteral("EPSON_TM"));
    const PrinterSettings settings = _repository.load();
    EXPECT_TRUE(settings.enabled);
    EXPECT_TRUE(settings.isConfigured());
    EXPECT_EQ(settings.printerName, QStringLiteral("EPSON_TM"));
    EXPECT_EQ(settings.paperWidthMm, 80);
}

TEST(PrinterSettingsValueTest, CopyWithKeepsWhatIsNotGivenAndNeverClearsThePrinter)
{
    // Only the named fields are replaced; the paper width is left out in both calls and stays at
    // its default of 58.
    const PrinterSettings base = PrinterSettings {}.copyWith({.printerId = u"a"_s, .printerName = u"A"_s});
    const PrinterSettings copy = base.copyWith({.enabled = true});
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.printerId, u"a"_s);
    EXPECT_EQ(copy.paperWidthMm, 58);
    EXPECT_FALSE(PrinterSettings {}.copyWith({.printerId = QString()}).isConfigured()) << "an empty id is no printer";
}

TEST_F(PrinterSettingsTest, ControllerChangesTheStateBeforeSavingAndTakesOnlyKnownWidths)
{
    _repository.setPaperWidth(80);
    PrinterSettingsController controller(_repository);
    EXPECT_EQ(controller.state().paperWidthMm, 80) << "starts from the stored settings";

    QSignalSpy changes(&controller, &PrinterSettingsController::stateChanged);
    // 76 is not a width the controller takes. It is ignored without a signal, so a screen is not
    // told of a change that did not happen.
    controller.setPaperWidth(76);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(controller.state().paperWidthMm, 80);

    controller.setPaperWidth(58);
    controller.setPrinter(u"cola"_s, u"Cola"_s);
    controller.setEnabled(true);
    // One signal for each accepted call: setPrinter() changes id and name together and still
    // announces once, so listeners never see a new id with an old name.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(controller.state(), _repository.load());
    EXPECT_EQ(_repository.load().printerName, u"Cola"_s);
}

namespace {

// The driver is built with an empty catalogue, which tests fill afterwards. It therefore has to
// consult the fakes on each call and not keep what it saw when built.
class PrinterDriverTest : public testing::Test
{
protected:
    PrinterSettings chosen(const QString& id, const QString& name) const
    {
        return PrinterSettings {}.copyWith({.printerId = id, .printerName = name});
    }

    test::FakePrinterCatalogue _catalogue;
    test::FakeRawPrintService _service;
    PrinterDriver _driver {_catalogue, _service};
};

// Turns a refused send into its message and a successful one into an empty text, so both can be
// compared in one line.
QString sendFailure(PrinterDriver& driver, const PrinterSettings& settings)
{
    try {
        driver.send("bytes", settings, u"job"_s);
    } catch (const ThermalPrinterException& error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST_F(PrinterDriverTest, DiscoverListsOnlyAvailablePrintersInOrder)
{
    // The unavailable printer is dropped and the others keep the catalogue's order, b before a;
    // nothing is sorted.
    _catalogue.printers = {{u"b"_s, u"B"_s, true}, {u"x"_s, u"X"_s, false}, {u"a"_s, u"A"_s, true}};
    EXPECT_EQ(_driver.discover(), (QList<PrinterDevice> {{u"b"_s, u"B"_s}, {u"a"_s, u"A"_s}}));
}

TEST_F(PrinterDriverTest, FailuresCarryTheirMessages)
{
    _catalogue.printers = {{u"cola"_s, u"cola"_s, true}};
    // The failures are met in the order the driver can meet them: no printer chosen, a choice the
    // catalogue does not know, and a refusal by the print service, whose cause is quoted in the
    // message.
    EXPECT_EQ(sendFailure(_driver, PrinterSettings {}), u"Selecciona una impresora en Configuración > Impresora."_s);
    EXPECT_EQ(sendFailure(_driver, chosen(u"otra"_s, u"Otra"_s)), u"La impresora USB no está disponible."_s);
    _service.setAnswer(u"client-error-not-found"_s);
    EXPECT_EQ(sendFailure(_driver, chosen(u"cola"_s, u"cola"_s)),
              u"El sistema no pudo imprimir (client-error-not-found)."_s);
}

// A job the system may have passed to the printer is never reported as not printed: the cashier would
// print it again.
TEST_F(PrinterDriverTest, AJobThatMayHaveReachedThePrinterIsToldApart)
{
    _catalogue.printers = {{u"cola"_s, u"cola"_s, true}};
    _service.setAnswer(RawPrintService::mayHavePrintedCause());
    try {
        _driver.send("bytes", chosen(u"cola"_s, u"cola"_s), u"job"_s);
        FAIL() << "the send did not fail";
    } catch (const PrintMayHavePrinted& error) {
        EXPECT_EQ(error.message(),
                  u"Puede que se haya impreso: la impresora pudo haber recibido el trabajo; "
                  u"revísala antes de imprimir otra vez."_s);
        EXPECT_TRUE(mayHavePrinted(error));
    } catch (const ThermalPrinterException& error) {
        FAIL() << "told as not printed: " << error.message().toStdString();
    }
    EXPECT_FALSE(mayHavePrinted(ThermalPrinterException(u"La impresora USB no está disponible."_s)));
}

TEST_F(PrinterDriverTest, SendsToTheCatalogueNameFoundByIdOrByNameEvenWhenUnavailable)
{
    _catalogue.printers = {{u"id-1"_s, u"Térmica"_s, false}, {u"id-2"_s, u"Oficina"_s, true}};
    // The id matches, so the job goes to the catalogue's current name and not to the old name in
    // the settings. The printer is listed as unavailable, yet the job is still sent.
    _driver.send("uno", chosen(u"id-1"_s, u"Vieja"_s), u"Korvel POS V000001"_s);
    // The id is no longer in the catalogue, so the name decides and the job still finds its
    // printer.
    _driver.send("dos", chosen(u"id-cambiado"_s, u"Oficina"_s), u"Prueba Korvel POS"_s);
    const QList<test::FakeRawPrintService::Job> jobs = _service.jobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].printerName, u"Térmica"_s);
    EXPECT_EQ(jobs[0].jobName, u"Korvel POS V000001"_s);
    EXPECT_EQ(jobs[0].bytes, QByteArray("uno"));
    EXPECT_EQ(jobs[1].printerName, u"Oficina"_s);
}

TEST_F(PrinterSettingsTest, RegisterNameIsTrimmedAndABlankNameKeepsThePreviousOne)
{
    RegisterNameRepository names(_preferences);
    EXPECT_EQ(names.load(), std::nullopt);
    names.save(u"  Caja 2  "_s);
    EXPECT_EQ(_preferences.stringValue(PreferenceKey::RegisterName), u"Caja 2"_s);
    names.save(u"   "_s);
    EXPECT_EQ(names.load(), u"Caja 2"_s);
    // Stores blanks directly, which save() would not do, to show that load() also treats a blank
    // name as none.
    _preferences.setString(PreferenceKey::RegisterName, u"   "_s);
    EXPECT_EQ(names.load(), std::nullopt);
}
