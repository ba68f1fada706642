/*
 * Drives the medicine catalogue menu through export and import and checks the file, the messages
 * and the database afterwards. The file dialogs are replaced by callbacks that return paths chosen
 * by the test, and the import's own dialogs are answered by handlers that must be queued before
 * the action is triggered. Results arrive later, so the tests wait on the snack bar, the summary
 * text or the busy state before they check anything.
 */
#include "database/korvel_database.h"
#include "medicines_screen_fixture.h"
#include "modules/medicines/presentation/medicine_catalog_menu.h"
#include "repositories/catalog_transfer_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/medicine_catalog_repository.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QMessageBox>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

class MedicineCatalogMenuTest : public MedicinesScreenTest
{
protected:
    MedicineCatalogMenu* openMenu()
    {
        QWidget* screen = openScreen();
        auto* menu = screen->findChild<MedicineCatalogMenu*>();
        EXPECT_NE(menu, nullptr);
        // The callbacks read savePath and openPath when they are called, so a test may set a path
        // after openMenu() as long as it does so before triggering the action. They also record
        // what the menu asked for.
        menu->setFileDialogs(
            [this](QWidget*, const QString&, const QString& suggested, const QString& filter) {
                askedName = suggested;
                askedFilter = filter;
                return savePath;
            },
            [this](QWidget*, const QString&, const QString& filter) {
                askedFilter = filter;
                return openPath;
            });
        return menu;
    }

    /** The entries the menu shows when opened by keyboard on its button. */
    QStringList shownEntries(MedicineCatalogMenu* menu)
    {
        QStringList entries;
        // The timer must be running before the key press: the list is returned as soon as
        // pressSpaceOn() returns, so the popup has to be read and closed during that call.
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, &entries] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            poll->stop();
            // Deleted later because this code runs inside the timer's own signal.
            poll->deleteLater();
            // Hidden actions stay in the menu's list, so they are filtered out to leave what the
            // user sees.
            for (QAction* action : popup->actions())
                if (action->isVisible())
                    entries.append(action->text());
            popup->close();
        });
        poll->start(10);
        pressSpaceOn(menu->button());
        return entries;
    }

    // Fires the action by object name without opening the menu, so an entry the menu does not list
    // can be tried too.
    void trigger(MedicineCatalogMenu* menu, const QString& action) { menu->findChild<QAction*>(action)->trigger(); }

    /** Answers "Importar medicamentos" with @p restore, then the summary with its text into @p summary. */
    void answerImport(bool restore, QString* summary)
    {
        // The handlers run after this method has returned, so the string behind the summary
        // pointer must outlive the import.
        onNextDialog([this, restore, summary](QDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), u"Importar medicamentos"_s);
            dialog->findChild<QCheckBox*>(u"restoreBatchesCheckBox"_s)->setChecked(restore);
            // Queued before the confirm click below, so it is already in place when the import
            // opens its summary. If the import is refused, no summary opens and the string stays
            // empty.
            onNextDialog([summary](QDialog* done) {
                auto* box = qobject_cast<QMessageBox*>(done);
                *summary = done->windowTitle() + u": "_s + (box ? box->informativeText() : QString());
                done->accept();
            });
            dialog->findChild<QPushButton*>(u"confirmImportButton"_s)->click();
        });
    }

    QString savePath;
    QString openPath;
    QString askedName;
    QString askedFilter;
};

TEST_F(MedicineCatalogMenuTest, ExportsTheFileUnderTheSuggestedNameAndAddsTheExtension)
{
    const Product product = addMedicine(u"Loratadina"_s, u"LOR"_s);
    receiveLot(product, u"L-1"_s, 30, 2);
    MedicineCatalogMenu* menu = openMenu();
    // Given without an extension; the checks below expect ".kvm" to be added to the file and to
    // the message.
    savePath = folder.filePath(u"sucursal"_s);
    trigger(menu, u"exportCatalogAction"_s);
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), u"Catálogo exportado: "_s + savePath + u".kvm"_s);
    EXPECT_EQ(askedName, u"medicamentos_"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".kvm"_s);
    EXPECT_EQ(askedFilter, u"Catálogo Korvel Medicamentos (*.kvm)"_s);
    QFile file(savePath + u".kvm"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Nothing has changed since the export, so building the payload again must give the same text
    // as the file.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              runAndWait([](Repositories& r) { return r.medicineCatalog().buildPayload(); }));
    EXPECT_FALSE(menu->isBusy());
}

TEST_F(MedicineCatalogMenuTest, AFailedExportIsShown)
{
    MedicineCatalogMenu* menu = openMenu();
    // The folder "no-existe" is never created, so the file cannot be opened for writing.
    savePath = folder.filePath(u"no-existe/medicamentos.kvm"_s);
    trigger(menu, u"exportCatalogAction"_s);
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_TRUE(snack().startsWith(u"No se pudo exportar: "_s)) << snack().toStdString();
    EXPECT_FALSE(menu->isBusy());
    EXPECT_TRUE(menu->button()->isVisible());
}

TEST_F(MedicineCatalogMenuTest, ImportWithLotsRestoresThemAndSaysSo)
{
    const Product product = addMedicine(u"Loratadina"_s, u"LOR"_s);
    receiveLot(product, u"L-1"_s, 30, 2);
    openPath = folder.filePath(u"copia.kvm"_s);
    QFile file(openPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The payload is taken while L-1 holds 2 units; the receipts that follow make the database
    // differ from the file.
    file.write(runAndWait([](Repositories& r) { return r.medicineCatalog().buildPayload(); }).toUtf8());
    file.close();
    receiveLot(product, u"L-1"_s, 30, 5);
    receiveLot(product, u"L-2"_s, 60, 1);
    MedicineCatalogMenu* menu = openMenu();

    QString summary;
    answerImport(false, &summary);
    trigger(menu, u"importCatalogAction"_s);
    ASSERT_TRUE(waitUntil([&] { return !summary.isEmpty(); }));
    EXPECT_EQ(summary, u"Importación terminada: 1 medicamento importado. Los lotes e inventario no se modificaron."_s);
    // Without restoring, the stock keeps all three receipts: 2 + 5 + 1 = 8.
    EXPECT_EQ(stock(product.id), 8.0);

    // Must be emptied first, or the next wait would end at once on the old summary.
    summary.clear();
    answerImport(true, &summary);
    trigger(menu, u"importCatalogAction"_s);
    ASSERT_TRUE(waitUntil([&] { return !summary.isEmpty(); }));
    EXPECT_EQ(summary, u"Importación terminada: 1 medicamento importado. 1 lote restaurado."_s);
    // L-1 goes back from 7 units to the file's 2. L-2 is not in the file, so it drops to 0 but
    // keeps its row, which is why two lots remain.
    EXPECT_EQ(stock(product.id), 2.0);
    EXPECT_EQ(lots().size(), 2u);
    EXPECT_EQ(lots()[0].quantity, 2.0);
    EXPECT_EQ(lots()[1].quantity, 0.0);
    EXPECT_EQ(askedFilter, u"Catálogo Korvel Medicamentos (*.kvm)"_s);
    EXPECT_FALSE(menu->isBusy());
}

// The screen once wrote the catalogue part in chunks of its own before the medicine part was refused,
// leaving 1,200 new inactive products behind.
TEST_F(MedicineCatalogMenuTest, AFileRefusedInItsLastLotLeavesNothingWritten)
{
    constexpr int count = 1200;
    QString csv = runAndWait([](Repositories& r) { return r.catalogTransfer().buildConfigurationCsv({}); });
    KorvelJsonArray medicines;
    for (int i = 1; i <= count; ++i) {
        // Codes run from M00001 to M01200, and the same code ties a CSV row to its entry in the
        // medicines array.
        const QString code = u"M%1"_s.arg(i, 5, 10, QLatin1Char('0'));
        csv += code + u",Medicamento "_s + QString::number(i) + u",,,physical,,,,,,10.00,30.00,,,,,,,pieza,[],[]\n"_s;
        // Only the last medicine breaks the limit of 999,999 units, so the refusal comes after
        // 1,199 acceptable ones.
        const double units = i == count ? 1'500'000 : 10;
        medicines.push_back(
            KorvelJsonObject {{u"internalCode"_s, KorvelJsonValue(code)},
                              {u"alertLeadDays"_s, KorvelJsonValue(30)},
                              {u"batches"_s,
                               KorvelJsonValue(KorvelJsonArray {KorvelJsonObject {
                                   {u"lotNumber"_s, KorvelJsonValue(u"L-1"_s)},
                                   {u"expiresAt"_s, KorvelJsonValue(u"2027-03-31"_s)},
                                   {u"quantity"_s, KorvelJsonValue::number(QString::number(units, 'f', 0))}}})}});
    }
    openPath = folder.filePath(u"sucursal.kvm"_s);
    QFile file(openPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(toCompactJson(KorvelJsonObject {{u"format"_s, KorvelJsonValue(u"KVMED1"_s)},
                                               {u"catalogCsv"_s, KorvelJsonValue(csv)},
                                               {u"medicines"_s, KorvelJsonValue(std::move(medicines))}})
                   .toUtf8());
    file.close();
    const auto productCount = [this] {
        return runAndWait([](Repositories& r) {
            return r.database().connection().scalar(u"SELECT count(*) FROM products"_s)->toInteger();
        });
    };
    // Counted before the import, so the comparison at the end shows any product left behind.
    const qint64 before = productCount();
    MedicineCatalogMenu* menu = openMenu();

    QString summary;
    answerImport(true, &summary);
    trigger(menu, u"importCatalogAction"_s);
    EXPECT_TRUE(menu->isBusy()) << "the long work shows its progress";
    // Waits for the work to end and not for a summary, because a refused import never shows one.
    ASSERT_TRUE(waitUntil([&] { return !menu->isBusy(); }, 60000));
    EXPECT_EQ(snack(), u"No se pudo importar: Lote L-1: La cantidad máxima permitida es 999,999."_s);
    EXPECT_TRUE(summary.isEmpty());
    EXPECT_EQ(productCount(), before) << "nothing of a refused file stays";
    EXPECT_TRUE(lots().empty());
}

TEST_F(MedicineCatalogMenuTest, TheImportNeedsTheRightsToCreateEditAndRepriceProducts)
{
    addUser(u"clerk-1"_s, u"cashier"_s, u"[\"create_products\",\"edit_products\"]"_s);
    signIn(u"clerk-1"_s);
    MedicineCatalogMenu* menu = openMenu();
    EXPECT_EQ(shownEntries(menu), QStringList {u"Exportar catálogo .kvm"_s});
    // The entry is hidden for this user, yet triggering it directly must still be refused, and
    // before any dialog opens.
    trigger(menu, u"importCatalogAction"_s);
    EXPECT_EQ(snack(), u"No tienes permiso para hacer este cambio."_s);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    setPermissions(u"clerk-1"_s, u"[\"change_prices\",\"create_products\",\"edit_products\"]"_s);
    // The new rights reach the menu some time after they are stored, so the entries are read only
    // once it has taken them in.
    ASSERT_TRUE(waitUntil([&] { return menu->mayImport(); }));
    EXPECT_EQ(shownEntries(menu), (QStringList {u"Exportar catálogo .kvm"_s, u"Importar catálogo .kvm"_s}));
    EXPECT_FALSE(menu->mayImport(true)) << "restoring lots also takes receiving inventory";

    // A right withdrawn while the mode is asked is refused when the import starts.
    openPath = folder.filePath(u"copia.kvm"_s);
    QFile file(openPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A payload built by the repository itself, so the refusal below comes from the missing right
    // and not from the file's content.
    file.write(runAndWait([](Repositories& r) { return r.medicineCatalog().buildPayload(); }).toUtf8());
    file.close();
    onNextDialog([this](QDialog* dialog) {
        // The clerk may import but not receive inventory, so the choice to restore lots is
        // disabled.
        EXPECT_FALSE(dialog->findChild<QCheckBox*>(u"restoreBatchesCheckBox"_s)->isEnabled());
        // Takes change_prices away between the opening of the dialog and its confirmation, so the
        // check made when the menu was triggered no longer holds.
        setPermissions(u"clerk-1"_s, u"[\"create_products\",\"edit_products\"]"_s);
        dialog->findChild<QPushButton*>(u"confirmImportButton"_s)->click();
    });
    trigger(menu, u"importCatalogAction"_s);
    // Waits for the prefix because the snack bar may still show the refusal from the first
    // attempt, which would satisfy a wait for any text.
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(u"No se pudo importar: "_s); }));
    EXPECT_EQ(snack(), u"No se pudo importar: No tienes permiso para hacer este cambio."_s);
    EXPECT_FALSE(menu->isBusy());
}

} // namespace
