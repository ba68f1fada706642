#include "korvel_register_shared/preferences.h"
#include "korvel_register_shared/printer_settings.h"
#include "korvel_register_shared/printer_settings_controller.h"
#include "korvel_register_shared/printer_settings_repository.h"
#include "modules/printer/presentation/pos_printer_settings_screen.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/snack_bar.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

QFuture<void> finishedPrint(const std::exception_ptr& failure)
{
    QPromise<void> promise;
    promise.start();
    if (failure)
        promise.setException(failure);
    promise.finish();
    return promise.future();
}

QFuture<QList<PrinterDevice>> finishedListing(const QList<PrinterDevice>& devices)
{
    QPromise<QList<PrinterDevice>> promise;
    promise.start();
    promise.addResult(devices);
    promise.finish();
    return promise.future();
}

class PosPrinterSettingsScreenTest : public testing::Test
{
protected:
    std::unique_ptr<PosPrinterSettingsScreen> open()
    {
        auto screen = std::make_unique<PosPrinterSettingsScreen>(
            controller,
            [this] {
                if (!waitingListings)
                    return finishedListing(devices);
                waitingListings->append(std::make_shared<QPromise<QList<PrinterDevice>>>());
                waitingListings->last()->start();
                return waitingListings->last()->future();
            },
            [this] {
                ++testPrints;
                return finishedPrint(printFailure);
            });
        screen->resize(800, 600);
        screen->show();
        if (!waitingListings)
            listed(screen.get());
        return screen;
    }

    /** Waits until the listing under way has been shown. */
    void listed(QWidget* screen)
    {
        auto* stack = screen->findChild<QStackedWidget*>(u"printerChoiceStack"_s);
        EXPECT_TRUE(test::waitUntil([&] { return stack->currentIndex() != 0; }));
    }

    template <typename T> T* find(QWidget* screen, const char* name)
    {
        T* widget = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    test::TempFolder folder;
    Preferences preferences {folder.filePath(u"korvel_pos.ini"_s)};
    PrinterSettingsRepository repository {preferences};
    PrinterSettingsController controller {repository};
    QList<PrinterDevice> devices {{u"termica"_s, u"termica"_s}, {u"oficina"_s, u"oficina"_s}};
    /** When set, each listing waits here until the test answers it. */
    std::optional<QList<std::shared_ptr<QPromise<QList<PrinterDevice>>>>> waitingListings;
    std::exception_ptr printFailure;
    int testPrints = 0;
};

} // namespace

TEST_F(PosPrinterSettingsScreenTest, DefaultsLeaveEverythingOffUntilAPrinterIsChosen)
{
    auto screen = open();
    auto* combo = find<QComboBox>(screen.get(), "printerComboBox");
    auto* printing = find<QCheckBox>(screen.get(), "printingSwitch");
    auto* test = find<BusyButton>(screen.get(), "testPrintButton");
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_FALSE(printing->isChecked());
    EXPECT_FALSE(printing->isEnabled());
    EXPECT_FALSE(test->isEnabled());
    EXPECT_TRUE(find<QPushButton>(screen.get(), "paper58Button")->isChecked());
    EXPECT_EQ(find<QLabel>(screen.get(), "printingSwitchSubtitle")->text(),
              u"Selecciona una impresora para activar esta opción."_s);

    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(repository.load().printerId, u"termica"_s);
    EXPECT_TRUE(printing->isEnabled());
    EXPECT_TRUE(test->isEnabled());
    printing->setFocus();
    QTest::keyClick(printing, Qt::Key_Space);
    QTest::mouseClick(find<QPushButton>(screen.get(), "paper80Button"), Qt::LeftButton);
    const PrinterSettings stored = repository.load();
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.paperWidthMm, 80);
}

TEST_F(PosPrinterSettingsScreenTest, ASavedPrinterMissingFromTheListIsNotSelectedButStaysStored)
{
    controller.setPrinter(u"vieja"_s, u"Vieja"_s);
    auto screen = open();
    EXPECT_EQ(find<QComboBox>(screen.get(), "printerComboBox")->currentIndex(), -1);
    EXPECT_EQ(repository.load().printerId, u"vieja"_s);
}

TEST_F(PosPrinterSettingsScreenTest, NoPrintersShowsTheEmptyRowAndRetries)
{
    devices.clear();
    auto screen = open();
    auto* stack = find<QStackedWidget>(screen.get(), "printerChoiceStack");
    EXPECT_EQ(stack->currentWidget()->objectName(), u"noPrintersRow"_s);
    devices = {{u"termica"_s, u"termica"_s}};
    QTest::mouseClick(find<QPushButton>(screen.get(), "noPrintersRowRetryButton"), Qt::LeftButton);
    listed(screen.get());
    EXPECT_EQ(find<QComboBox>(screen.get(), "printerComboBox")->count(), 1);
}

TEST_F(PosPrinterSettingsScreenTest, TestPrintShowsSuccessOrTheFailureDialog)
{
    controller.setPrinter(u"termica"_s, u"termica"_s);
    auto screen = open();
    auto* test = find<BusyButton>(screen.get(), "testPrintButton");
    QTest::mouseClick(test, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntilEquals([&] { return SnackBar::of(screen.get())->currentMessage(); },
                                      u"Prueba enviada a la impresora."_s));

    printFailure = std::make_exception_ptr(ThermalPrinterException(u"El sistema no pudo imprimir (sin papel)."_s));
    QTest::mouseClick(test, Qt::LeftButton);
    QMessageBox* dialog = nullptr;
    ASSERT_TRUE(
        test::waitUntil([&] { return (dialog = screen->findChild<QMessageBox*>(u"printFailedDialog"_s)) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), u"No se pudo imprimir"_s);
    EXPECT_EQ(dialog->informativeText(), u"El sistema no pudo imprimir (sin papel)."_s);
    ASSERT_EQ(dialog->buttons().size(), 1);
    EXPECT_EQ(dialog->buttons().first()->text(), u"Aceptar"_s);
    EXPECT_EQ(testPrints, 2);
    EXPECT_FALSE(test->isBusy());

    // A test page that may be in the printer is not called unprinted.
    delete dialog;
    printFailure = std::make_exception_ptr(PrintMayHavePrinted(u"Puede que se haya impreso: revísala."_s));
    QTest::mouseClick(test, Qt::LeftButton);
    ASSERT_TRUE(
        test::waitUntil([&] { return (dialog = screen->findChild<QMessageBox*>(u"printFailedDialog"_s)) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), u"Revisa la impresora"_s);
    EXPECT_EQ(dialog->informativeText(), u"Puede que se haya impreso: revísala."_s);
}

TEST_F(PosPrinterSettingsScreenTest, ListingWaitsOffTheScreenAndOnlyTheNewestAnswerIsShown)
{
    waitingListings.emplace();
    auto screen = open(); // returns at once although the print system has not answered
    auto* stack = find<QStackedWidget>(screen.get(), "printerChoiceStack");
    auto* combo = find<QComboBox>(screen.get(), "printerComboBox");
    EXPECT_EQ(stack->currentIndex(), 0) << "the progress bar shows while the system is asked";
    QTest::mouseClick(find<QPushButton>(screen.get(), "paper80Button"), Qt::LeftButton);
    EXPECT_EQ(repository.load().paperWidthMm, 80);

    screen->refreshPrinters();
    ASSERT_EQ(waitingListings->size(), 2);
    const auto answer = [](QPromise<QList<PrinterDevice>>& listing, const QList<PrinterDevice>& found) {
        listing.addResult(found);
        listing.finish();
    };
    answer(*waitingListings->at(1), {{u"nueva"_s, u"nueva"_s}});
    ASSERT_TRUE(test::waitUntil([&] { return combo->count() == 1; }));
    answer(*waitingListings->at(0), devices);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(combo->count(), 1) << "a late answer to an older listing is dropped";
    EXPECT_EQ(combo->itemText(0), u"nueva"_s);

    screen->refreshPrinters();
    waitingListings->last()->setException(
        std::make_exception_ptr(ThermalPrinterException(u"El servicio de impresión no respondió en 5 s."_s)));
    waitingListings->last()->finish();
    ASSERT_TRUE(test::waitUntil([&] { return stack->currentWidget()->objectName() == u"discoveryFailedRow"_s; }));
    const QList<QLabel*> texts = stack->currentWidget()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* label) {
        return label->text() == u"El servicio de impresión no respondió en 5 s."_s;
    }));
}
