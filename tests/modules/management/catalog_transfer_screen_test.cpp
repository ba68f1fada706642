// "Catálogo" in "Gestión", driven by keyboard offscreen: export, both imports with their options, the
// summary dialog and the refusals.
#include "../../repositories/test_workbook.h"
#include "../shell_fixture.h"
#include "modules/management/presentation/catalog_import_summary_dialog.h"
#include "modules/management/presentation/catalog_transfer_screen.h"
#include "modules/management/presentation/native_import_options_dialog.h"
#include "modules/management/presentation/spreadsheet_import_options_dialog.h"
#include "repositories/product_repository.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/snack_bar.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace korvel::test {
namespace {

using namespace Qt::StringLiterals;

// Runs the transfer screen with its file and option dialogs replaced by callbacks, so that no
// modal window blocks a test. The callbacks answer from the next... members and record what they
// were asked. A test opens the screen, sets those answers, presses a button and waits until the
// screen is no longer busy, then reads the snack bar, the summary dialog or the database. An
// import that succeeds stays busy until its summary is closed, so such a test must close it before
// waiting for the end. The last tests create the two option dialogs directly, without the screen.
class CatalogTransferScreenTest : public ShellFixture
{
protected:
    // Every test starts with this user signed in; a test about missing rights signs in as somebody
    // else before calling open().
    CatalogTransferScreenTest() { signIn(u"local-admin"_s); }

    // Builds the screen with the scripted dialogs and shows it. The callbacks capture this and
    // read the answers when they are called, so a test may set or change them after open() and
    // between two presses.
    CatalogTransferScreen* open()
    {
        CatalogTransferScreen::Dialogs dialogs;
        dialogs.openFile = [this](QWidget*, const QString&, const QString& filter) {
            filters.append(filter);
            return nextOpenPath;
        };
        dialogs.saveLocation = [this](QWidget*, const QString&, const QString& suggested, const QString&) {
            suggestedNames.append(suggested);
            return nextSavePath;
        };
        dialogs.nativeOptions = [this](QWidget*) {
            ++optionQuestions;
            return nextNativeOptions;
        };
        dialogs.spreadsheetOptions = [this](QWidget*, std::optional<double> margin) {
            ++optionQuestions;
            marginsOffered.append(margin);
            return nextSpreadsheetOptions;
        };
        // A fixed clock makes the suggested export name predictable.
        dialogs.now = [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2)); };
        auto* screen = new CatalogTransferScreen(services, dialogs);
        show(screen);
        return screen;
    }

    // Looks a button up by its object name. The result is null when the name does not match, and
    // press() and buttonsEnabled() use it without checking, so renaming a button in the screen
    // means renaming it here.
    static QPushButton* button(QWidget* screen, const QString& name) { return screen->findChild<QPushButton*>(name); }

    /** Gives the button the focus and presses Space on it, as the keyboard does. */
    static void press(QPushButton* target)
    {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Space);
    }

    QString snack(QWidget* screen) { return SnackBar::of(screen)->currentMessage(); }

    // Searches under the navigator rather than the screen. Null means that no summary exists,
    // which the refusal tests rely on.
    CatalogImportSummaryDialog* summary() { return navigator->findChild<CatalogImportSummaryDialog*>(); }

    // The QFile is local, so its destructor flushes and closes it on return; the bytes are on disk
    // before the import opens the path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // True only when all three buttons are enabled; a single disabled one makes it false.
    static bool buttonsEnabled(QWidget* screen)
    {
        return button(screen, u"exportButton"_s)->isEnabled() && button(screen, u"importButton"_s)->isEnabled()
            && button(screen, u"spreadsheetButton"_s)->isEnabled();
    }

    // Left unset, this path stands for a file dialog that was cancelled.
    QString nextOpenPath;
    QString nextSavePath;
    // An empty optional stands for a cancelled options dialog. The default holds a value, so a
    // test that doesn't touch it accepts the default options.
    std::optional<NativeImportOptions> nextNativeOptions = NativeImportOptions {};
    std::optional<SpreadsheetImportOptions> nextSpreadsheetOptions = SpreadsheetImportOptions {};
    QStringList filters;
    QStringList suggestedNames;
    QList<std::optional<double>> marginsOffered;
    int optionQuestions = 0;
};

TEST_F(CatalogTransferScreenTest, CancellingTheFileOrTheOptionsChangesNothing)
{
    CatalogTransferScreen* screen = open();
    press(button(screen, u"importButton"_s));
    press(button(screen, u"spreadsheetButton"_s));
    EXPECT_EQ(optionQuestions, 0) << "no file chosen, no options asked";
    EXPECT_EQ(
        filters,
        (QStringList {u"Catálogo Korvel (*.csv *.CSV *.kvc *.KVC)"_s, u"Catálogo Excel (.xlsx) (*.xlsx *.XLSX)"_s}));

    // Now a file is chosen but both option dialogs are cancelled. The same path answers both
    // buttons, which is enough here because neither import gets as far as running.
    nextOpenPath = writeFile(u"catalogo.kvc"_s, "nombre\nUno\n");
    nextNativeOptions.reset();
    nextSpreadsheetOptions.reset();
    press(button(screen, u"importButton"_s));
    press(button(screen, u"spreadsheetButton"_s));
    // One question for each button, counted from the 0 checked above.
    EXPECT_EQ(optionQuestions, 2);
    // Checked without waiting: a cancelled dialog must leave the screen idle by the time the key
    // press returns.
    EXPECT_FALSE(screen->isBusy());
    EXPECT_TRUE(buttonsEnabled(screen));
    EXPECT_EQ(runAndWait([](Repositories& r) {
                  return r.database().connection().scalar(u"SELECT count(*) FROM products"_s)->toInteger();
              }),
              0);
}

TEST_F(CatalogTransferScreenTest, ImportStaysBusyUntilTheSummaryIsClosed)
{
    CatalogTransferScreen* screen = open();
    // Three data rows: Uno and Dos are valid, the third has no name. Hence 2 created and 1 failed
    // in the summary, and a stock of 0 is no reason to reject Dos.
    nextOpenPath = writeFile(u"catalogo.kvc"_s, "nombre,precio,existencia\nUno,1,1\nDos,2,0\n,3,1\n");
    press(button(screen, u"importButton"_s));
    // There is no wait before these checks, so the screen has to become busy within the key press
    // itself. Otherwise a second import could be started before the first one shows up.
    EXPECT_TRUE(screen->isBusy());
    EXPECT_FALSE(buttonsEnabled(screen));
    EXPECT_TRUE(screen->findChild<QProgressBar*>(u"progressBar"_s)->isVisible());

    ASSERT_TRUE(waitUntil([&] { return summary() != nullptr && summary()->isVisible(); }, 20'000));
    EXPECT_TRUE(screen->isBusy()) << "the buttons wait for the summary to close";
    EXPECT_FALSE(buttonsEnabled(screen));
    QStringList lines;
    // Only labels whose object name starts with summaryLine hold result texts; the dialog's other
    // labels are passed over.
    for (const QLabel* label : summary()->findChildren<QLabel*>()) {
        if (label->objectName().startsWith(u"summaryLine"_s))
            lines.append(label->text());
    }
    EXPECT_TRUE(lines.contains(u"2 productos nuevos creados"_s)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"1 renglón no se pudo importar (sin código, nombre o precio)"_s));
    // Focus arrives through the event loop, possibly after the dialog is visible, and the next key
    // goes to whichever widget has it.
    ASSERT_TRUE(waitUntil([&] {
        return QApplication::focusWidget() == summary()->findChild<QPushButton*>(u"understoodButton"_s);
    })) << "\"Entendido\" takes the focus";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_TRUE(buttonsEnabled(screen));
    EXPECT_FALSE(screen->findChild<QProgressBar*>(u"progressBar"_s)->isVisible());
}

TEST_F(CatalogTransferScreenTest, ImportsNeedTheCatalogueRightWhenTheyRun)
{
    // The tab was opened while the right was held; it is withdrawn before the import runs.
    addUser(u"catalog-clerk"_s, u"cashier"_s, u"[\"catalog\"]"_s);
    signIn(u"catalog-clerk"_s);
    CatalogTransferScreen* screen = open();
    // Withdrawn after open(), so the refusal has to come from a check made when the import runs
    // and not from one made when the screen was opened.
    setPermissions(u"catalog-clerk"_s, u"[]"_s);
    nextOpenPath = writeFile(u"catalogo.kvc"_s, "nombre,precio,existencia\nUno,1,1\n");
    // Both buttons receive the same text file. The spreadsheet import must report the missing
    // right too, not complain that the file is no workbook.
    for (const QString& name : {u"importButton"_s, u"spreadsheetButton"_s}) {
        press(button(screen, name));
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); })) << name.toStdString();
        EXPECT_EQ(snack(screen), u"No se pudo importar: No tienes permiso para hacer este cambio."_s)
            << name.toStdString();
        EXPECT_EQ(summary(), nullptr);
    }
    EXPECT_EQ(runAndWait([](Repositories& r) {
                  return r.database().connection().scalar(u"SELECT count(*) FROM products"_s)->toInteger();
              }),
              0);
}

TEST_F(CatalogTransferScreenTest, AMalformedFileIsReportedAndFreesTheButtons)
{
    CatalogTransferScreen* screen = open();
    nextOpenPath = writeFile(u"catalogo.kvc"_s, "nombre\nUno\n\"Dos\n");
    press(button(screen, u"importButton"_s));
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(snack(screen), u"No se pudo importar: El catálogo tiene comillas sin cerrar en la línea 3."_s);
    EXPECT_EQ(summary(), nullptr);
}

TEST_F(CatalogTransferScreenTest, ExportSuggestsADatedNameAndSaysWhereItWent)
{
    CatalogTransferScreen* screen = open();
    // Created without a code, yet the exported row below begins with P00001: a code is assigned
    // when none is given.
    runAndWait(
        [](Repositories& r) { r.products().create({.name = u"Arroz"_s, .salePriceCents = 2550, .unit = u"pieza"_s}); });
    nextSavePath = folder.filePath(u"exportado.kvc"_s);
    press(button(screen, u"exportButton"_s));
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    EXPECT_EQ(suggestedNames, QStringList {u"catalogo_config_20250304_091502.kvc"_s});
    EXPECT_EQ(snack(screen), u"Catálogo exportado: "_s + nextSavePath);
    QFile file(nextSavePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("P00001,Arroz,,,physical"));
}

TEST_F(CatalogTransferScreenTest, AFailedExportSaysSo)
{
    CatalogTransferScreen* screen = open();
    nextSavePath = folder.filePath(u"no/existe/aqui/exportado.kvc"_s);
    // An ordinary file called "no" takes the place of the first folder in the path, so the export
    // fails even if it tries to create missing folders.
    QFile blocker(folder.filePath(u"no"_s));
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    press(button(screen, u"exportButton"_s));
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    // Only the start is compared; the reason that follows is left open.
    EXPECT_TRUE(snack(screen).startsWith(u"No se pudo exportar: "_s)) << snack(screen).toStdString();
}

TEST_F(CatalogTransferScreenTest, SpreadsheetImportOffersTheDefaultMarginAndShowsSkippedRows)
{
    services.pricingSettingsController().setDefaultMarginPercent(30.0);
    CatalogTransferScreen* screen = open();
    // Code 111 already belongs to a product, so the workbook row with that code is skipped
    // although its name differs. Code 222 is new and gives the one created product.
    runAndWait([](Repositories& r) {
        r.products().create(
            {.codes = {{u"111"_s, u"upc_primary"_s}}, .name = u"Arroz"_s, .salePriceCents = 1, .unit = u"pieza"_s});
    });
    nextOpenPath = writeFile(
        u"libro.xlsx"_s,
        TestWorkbook::of({{u"Código"_s, u"Producto"_s}, {u"111"_s, u"Arroz otra vez"_s}, {u"222"_s, u"Frijol"_s}}));
    press(button(screen, u"spreadsheetButton"_s));
    // The margin is recorded during the key press, so no wait is needed. Exactly one entry also
    // shows that the options were asked for once.
    ASSERT_EQ(marginsOffered, (QList<std::optional<double>> {30.0}));
    ASSERT_TRUE(waitUntil([&] { return summary() != nullptr && summary()->isVisible(); }, 20'000));
    QStringList lines;
    for (const QLabel* label : summary()->findChildren<QLabel*>()) {
        if (label->objectName().startsWith(u"summaryLine"_s))
            lines.append(label->text());
    }
    EXPECT_TRUE(lines.contains(u"1 producto nuevo creado"_s)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"1 omitido: ya tenías un producto con el mismo código (no se tocó nada suyo)"_s));
    // Escape must release the screen just as the summary's own button does.
    QTest::keyClick(summary(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
}

TEST_F(CatalogTransferScreenTest, NativeOptionsDialogTogglesByKeyboardAndEscapeCancels)
{
    NativeImportOptionsDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // QApplication::focusWidget() is null unless a window of the application is active, and the
    // keys below are sent to the widget it returns.
    dialog.activateWindow();
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == dialog.findChild<QCheckBox*>(u"stockCheckBox"_s); }));
    // Two ticks are changed: the stock box, which has the focus first, and the box two Tabs
    // further on. Expecting stock and salePrices off with the other two on pins the tab order
    // together with the starting state.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(dialog.options(),
              (NativeImportOptions {.costPrices = true, .salePrices = false, .stock = false, .minimumStock = true}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Rejected is also the result a dialog has before it is closed, so the visibility check is
    // what shows that Escape closed it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

struct MarginCase
{
    std::string name;
    // Holds no value when no default margin is configured, which is different from a margin of 0.
    std::optional<double> margin;
    QString explanation;
};

class SpreadsheetOptionsExplanation : public ::testing::TestWithParam<MarginCase>
{
};

TEST_P(SpreadsheetOptionsExplanation, FollowsTheSalePriceTick)
{
    // This dialog is never shown; keyClick is given the check box itself, so the key doesn't
    // depend on an active window.
    SpreadsheetImportOptionsDialog dialog(GetParam().margin);
    auto* salePrices = dialog.findChild<QCheckBox*>(u"salePricesCheckBox"_s);
    auto* explanation = dialog.findChild<QLabel*>(u"salePricesCheckBoxExplanation"_s);
    // The box starts ticked, so the prices of the file are announced first, whatever the margin.
    EXPECT_EQ(explanation->text(), u"Se usan los precios de venta del archivo."_s);
    salePrices->setFocus();
    QTest::keyClick(salePrices, Qt::Key_Space);
    EXPECT_EQ(explanation->text(), GetParam().explanation);
    // The margin passes through to the options unchanged, and a missing one stays missing instead
    // of turning into 0.
    EXPECT_EQ(dialog.options().defaultMarginPercent, GetParam().margin);
    EXPECT_FALSE(dialog.options().salePrices);
}

// A margin of 30.0 is shown with one decimal, as 30.0%; without a margin the text warns that
// prices stay at $0. The lambda uses the case name as the test's suffix, so names must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    CatalogTransferScreen, SpreadsheetOptionsExplanation,
    ::testing::Values(MarginCase {"WithMargin", 30.0,
                                  u"Se calcularán con tu ganancia predeterminada (30.0%) sobre el precio de compra."_s},
                      MarginCase {"WithoutMargin", std::nullopt,
                                  u"SIN ganancia predeterminada configurada: los productos quedarán en $0 hasta que "
                                  "los actualices (configúrala en Reglas)."_s}),
    [](const auto& row) { return row.param.name; });

} // namespace
} // namespace korvel::test
