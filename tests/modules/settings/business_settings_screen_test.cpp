/*
 * Fills in the business settings screen, saves it and compares the message shown with what the
 * database, the preferences and the controllers hold afterwards. The fixture hands the screen two
 * functions of its own: one records the modules with which the host would be restarted and answers
 * with a state chosen by the test, the other returns a prepared path instead of opening a file
 * dialog. A save runs in a fixed order, with the name checked first, then the profile written,
 * then the host restarted, and the tests stop it at each of these points.
 */
#include "../shell_fixture.h"
#include "modules/settings/presentation/business_settings_screen.h"
#include "modules/settings/presentation/logo_path_preview.h"
#include "repositories/brand_settings_repository.h"
#include "repositories/tax_settings_repository.h"
#include "services/brand_settings_controller.h"
#include "services/supplier_catalog_key_pins.h"
#include "services/tax_settings_controller.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"
#include "support/sqlite_other_process_runner.h"
#include "support/supplier_catalog_signer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class BusinessSettingsScreenTest : public ShellFixture
{
protected:
    // The wait for the stored name matters: it shows that the profile has been loaded into the
    // form, so what a test types afterwards is not overwritten by the load. The picker reads
    // pickedFile when it is called, so a test may set the path before or after opening.
    void open(LanHostState hostResult = LanHostState::running)
    {
        screen = new BusinessSettingsScreen(
            services,
            [this, hostResult](const ModuleSet& modules) {
                synced = modules;
                return hostResult;
            },
            [this](QWidget*, const QString&, const QString&) { return pickedFile; });
        show(screen);
        ASSERT_TRUE(waitUntil([&] { return name()->text() == u"Farmacia"_s; }));
    }

    QLineEdit* name() const { return screen->findChild<QLineEdit*>(u"businessNameLineEdit"_s); }
    // The boxes are found by module key, for example "inventory" gives "inventoryModuleCheckBox".
    QCheckBox* module(const QString& key) const { return screen->findChild<QCheckBox*>(key + u"ModuleCheckBox"_s); }
    BusyButton* saveButton() const { return screen->findChild<BusyButton*>(u"saveBusinessButton"_s); }
    QString snack() { return SnackBar::of(&window)->currentMessage(); }
    // Reads the profile from the database and not from the form. The result is dereferenced at
    // once, so a profile has to exist.
    BusinessProfile stored()
    {
        return *runAndWait([](Repositories& r) { return r.businessProfile().getProfile(); });
    }

    BusinessSettingsScreen* screen = nullptr;
    // Set when the screen restarts the host. Empty therefore means that no restart was asked for,
    // which differs from a restart with an empty set of modules.
    std::optional<ModuleSet> synced;
    QString pickedFile;
};

TEST_F(BusinessSettingsScreenTest, SavesProfileAndLogoThenRestartsTheHostWithTheSavedModules)
{
    pickedFile = folder.filePath(u"logo.png"_s);
    // A real picture is written to disk, because the preview has to decode it to report that it
    // shows an image.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(pickedFile));
    open();
    // The blanks around the name are there to be removed: the stored value must be "Abarrotes
    // Lupita" without them.
    name()->setText(u"  Abarrotes Lupita "_s);
    module(u"inventory"_s)->setChecked(true);
    module(u"holvano"_s)->setChecked(true);
    auto* giro = screen->findChild<QComboBox*>(u"giroComboBox"_s);
    giro->setCurrentIndex(giro->findData(static_cast<int>(BusinessGiro::bakery)));
    EXPECT_TRUE(module(u"inventory"_s)->isChecked()) << "choosing a kind leaves the modules alone";
    screen->pickLogo();
    EXPECT_EQ(screen->findChild<QLineEdit*>(u"logoPathLineEdit"_s)->text(), pickedFile);
    EXPECT_TRUE(screen->findChild<LogoPathPreview*>()->showsImage());

    QTest::keyClick(name(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return snack() == u"Datos del negocio guardados."_s; }));
    const BusinessProfile profile = stored();
    EXPECT_EQ(profile.businessName, u"Abarrotes Lupita"_s);
    EXPECT_EQ(profile.businessType, u"bakery"_s);
    // The modules are stored as JSON text and compared as text, so their order counts as well as
    // their names.
    EXPECT_EQ(profile.activeModules, uR"(["inventory","holvano"])"_s);
    ASSERT_TRUE(synced.has_value());
    EXPECT_EQ(*synced, ModuleSet({ModuleKey::inventory, ModuleKey::holvano}));
    EXPECT_EQ(services.brandSettingsController().state().logoPath, pickedFile);
    // The tabs follow the profile's watch, which answers after the save does.
    EXPECT_TRUE(waitUntil([&] { return services.businessProfile().moduleActive(ModuleKey::holvano); }))
        << "the tabs follow";
    EXPECT_FALSE(saveButton()->isBusy());
}

TEST_F(BusinessSettingsScreenTest, SavingSupplierImportOffForgetsTheSuppliersPinnedKeys)
{
    setModules({ModuleKey::supplierImport});
    SupplierCatalogKeyPins pins(services.preferences());
    const SupplierCatalogSigner supplier;
    pins.pinIfNew(supplier.payload({}), QDateTime::currentDateTime());
    open();

    // The first save changes another module while the import stays on. It shows that saving as
    // such does not clear the pins.
    module(u"inventory"_s)->setChecked(true);
    ASSERT_TRUE(screen->save());
    ASSERT_TRUE(waitUntil([&] { return !saveButton()->isBusy() && snack() == u"Datos del negocio guardados."_s; }));
    EXPECT_EQ(pins.pinnedKey(u"inst-norte"_s), supplier.publicKeyBase64()) << "still on: the pin stays";

    module(u"supplierImport"_s)->setChecked(false);
    ASSERT_TRUE(screen->save());
    // The message can't be waited for here, since the first save left the same text on display and
    // the wait would end at once. The module going inactive is the sign that the second save took
    // effect.
    ASSERT_TRUE(waitUntil([&] {
        return !saveButton()->isBusy() && !services.businessProfile().moduleActive(ModuleKey::supplierImport);
    }));
    EXPECT_EQ(pins.pinnedKey(u"inst-norte"_s), std::nullopt);
    EXPECT_TRUE(pins.pinnedKeys().isEmpty());
}

struct LogoPathCase
{
    const char* name;
    /** How the typed path reaches the live database: empty for its own name. */
    const char* link;
};

class LogoPathToTheDatabase : public BusinessSettingsScreenTest, public ::testing::WithParamInterface<LogoPathCase>
{
};

// Reading the database as an image would close a descriptor of it in this process and drop SQLite's
// locks: another program could then delete the live log, and later writes would be lost.
TEST_P(LogoPathToTheDatabase, IsRefusedWithoutOpeningItAndLaterWritesHold)
{
    open();
    const QString database = folder.filePath(u"korvel_pos.sqlite"_s);
    // The harm that the test guards against concerns the write-ahead log, so the log has to exist
    // before the path is typed; without it the later checks would prove nothing.
    ASSERT_TRUE(QFile::exists(database + u"-wal"_s));
    QString typed = database;
    const QString link = QString::fromUtf8(GetParam().link);
    // A hard link is a second name for the same file and leads to no other path, so comparing
    // names would not reveal the database. Both links carry an image extension, so the name gives
    // no hint either.
    if (link == u"hard"_s) {
        typed = folder.filePath(u"logo.png"_s);
        // The leading colons are needed because the local variable named link hides the system
        // function.
        ASSERT_EQ(::link(QFile::encodeName(database).constData(), QFile::encodeName(typed).constData()), 0);
    } else if (link == u"symbolic"_s) {
        typed = folder.filePath(u"logo.jpg"_s);
        ASSERT_TRUE(QFile::link(database, typed));
    }

    auto* logo = screen->findChild<QLineEdit*>(u"logoPathLineEdit"_s);
    logo->setFocus();
    // The path arrives key by key, so the preview also meets each unfinished part of it before the
    // whole path is refused.
    QTest::keyClicks(logo, typed);
    auto* preview = screen->findChild<LogoPathPreview*>();
    EXPECT_FALSE(preview->showsImage());
    EXPECT_EQ(preview->text(), u"Ese archivo es la base de datos de Korvel POS. Elige otro archivo."_s);

    QTest::keyClick(logo, Qt::Key_Return);
    EXPECT_TRUE(
        waitUntil([&] { return snack() == u"Ese archivo es la base de datos de Korvel POS. Elige otro archivo."_s; }));
    EXPECT_EQ(services.brandSettingsController().state().logoPath, std::nullopt);

    // SQLite checkpoints and removes the log when the last connection closes. As long as this
    // process still holds its locks, the other program is not the last one and the log stays.
    otherProcess(database); // another program opens and closes the database
    addUser(u"tras-el-logo"_s, u"cashier"_s);
    EXPECT_EQ(otherProcess(database, u"SELECT id FROM users WHERE id = 'tras-el-logo'"_s),
              QStringList {u"tras-el-logo"_s})
        << "our write went into a log that the other program had deleted";
}

INSTANTIATE_TEST_SUITE_P(Paths, LogoPathToTheDatabase,
                         ::testing::Values(LogoPathCase {"ItsOwnName", ""}, LogoPathCase {"AHardLink", "hard"},
                                           LogoPathCase {"ASymbolicLink", "symbolic"}),
                         CaseName());

TEST_F(BusinessSettingsScreenTest, BlankNameStopsTheSaveWithItsMessage)
{
    open();
    name()->setText(u"   "_s);
    module(u"inventory"_s)->setChecked(true);
    // The result false means that the save was refused before it began. The pause and the empty
    // module list then confirm that the ticked box was not written either.
    EXPECT_FALSE(screen->save());
    auto* error = screen->findChild<QLabel*>(u"businessNameErrorLabel"_s);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"Escribe el nombre del negocio"_s);
    QTest::qWait(50);
    EXPECT_EQ(stored().activeModules, u"[]"_s);
    EXPECT_FALSE(synced.has_value());
}

TEST_F(BusinessSettingsScreenTest, TaxRateIsSavedOnItsOwnWithoutGuardar)
{
    open();
    auto* tax = screen->findChild<QComboBox*>(u"taxRateComboBox"_s);
    tax->setFocus();
    QTest::keyClick(tax, Qt::Key_End); // "16%", the last entry
    EXPECT_EQ(tax->currentText(), u"16%"_s);
    // The rate is held in hundredths of a percent, so 16% is 1600. Both the controller and the
    // repository have it directly after the key press, without a save and without a wait.
    EXPECT_EQ(services.taxSettingsController().state(), 1600);
    EXPECT_EQ(services.taxSettingsRepository().loadDefaultTaxRateBps(), 1600);
    EXPECT_FALSE(synced.has_value());
    EXPECT_EQ(stored().businessName, u"Farmacia"_s);
}

TEST_F(BusinessSettingsScreenTest, HostThatCannotStartStillLeavesTheDataSaved)
{
    open(LanHostState::portUnavailable);
    module(u"mobileDevices"_s)->setChecked(true);
    // The result stays true although the host can't start: the profile is written first, and a
    // failing host changes the message but does not undo the write.
    EXPECT_TRUE(screen->save());
    EXPECT_TRUE(waitUntil([&] { return snack().startsWith(u"Datos guardados, pero el host de Korvel Inventario"_s); }));
    EXPECT_EQ(stored().activeModules, uR"(["mobileDevices"])"_s);
}

// One state that the host may answer with, the beginning of the message it must lead to, and a
// word that would blame the wrong cause. An empty word means that there is nothing to rule out.
struct HostStateCase
{
    const char* name;
    LanHostState state;
    QString snackStart;
    QString notInSnack;
};

class SaveMessageOfTheHost : public BusinessSettingsScreenTest, public ::testing::WithParamInterface<HostStateCase>
{
};

// The message names the cause the host reported; it guesses no other.
TEST_P(SaveMessageOfTheHost, NamesTheCauseTheHostReported)
{
    open(GetParam().state);
    module(u"mobileDevices"_s)->setChecked(true);
    EXPECT_TRUE(screen->save());
    EXPECT_TRUE(waitUntil([&] { return snack().startsWith(GetParam().snackStart); })) << qPrintable(snack());
    // An empty text is contained in every string, so without this condition the cases that rule
    // out no word would fail.
    if (!GetParam().notInSnack.isEmpty()) {
        EXPECT_FALSE(snack().contains(GetParam().notInSnack)) << qPrintable(snack());
    }
}

// A stopped host counts as success, because it had nothing to serve. The three failures share
// their first words and differ after the colon, so each expected text reaches past it to the
// cause.
INSTANTIATE_TEST_SUITE_P(
    States, SaveMessageOfTheHost,
    ::testing::Values(
        HostStateCase {"running", LanHostState::running, u"Datos del negocio guardados."_s, {}},
        HostStateCase {"nothingToServe", LanHostState::stopped, u"Datos del negocio guardados."_s, {}},
        HostStateCase {"missingKeys", LanHostState::missingKeys,
                       u"Datos guardados, pero el host de Korvel Inventario no pudo iniciar: faltan las claves de la "
                       "red local. Llama a quien instaló Korvel POS para que las agregue"_s,
                       u"firewall"_s},
        HostStateCase {
            "portTaken", LanHostState::portUnavailable,
            u"Datos guardados, pero el host de Korvel Inventario no pudo iniciar: no se pudo abrir el puerto"_s,
            u"firewall"_s},
        HostStateCase {
            "other", LanHostState::failed,
            u"Datos guardados, pero el host de Korvel Inventario no pudo iniciar: ocurrió un error inesperado"_s,
            u"puerto"_s}),
    CaseName());

TEST_F(BusinessSettingsScreenTest, FailedProfileWriteShowsItsMessageAndRestartsNothing)
{
    open();
    // The trigger makes the database itself refuse the update, with a text that can be recognised
    // in the message shown to the user.
    executeAndWait(u"CREATE TRIGGER refuse_profile BEFORE UPDATE ON business_profiles "
                   "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"_s);
    name()->setText(u"Otra"_s);
    // True says merely that the input was accepted and the write started. The failure arrives
    // later, through the message, and the button must then be free for another try.
    EXPECT_TRUE(screen->save());
    EXPECT_TRUE(waitUntil([&] { return snack().contains(u"disco lleno"_s); }));
    EXPECT_FALSE(saveButton()->isBusy());
    EXPECT_TRUE(saveButton()->isEnabled());
    EXPECT_FALSE(synced.has_value());
    EXPECT_EQ(stored().businessName, u"Farmacia"_s);
}

// The help under the kind of business once ran into the kind's box above it.
TEST_F(BusinessSettingsScreenTest, TheKindsHelpStaysClearOfItsBoxAndWhole)
{
    open();
    // Lets pending layout work finish, since the positions below are meaningless before it.
    QCoreApplication::processEvents();
    auto* giro = screen->findChild<QComboBox*>(u"giroComboBox"_s);
    auto* help = screen->findChild<QLabel*>(u"giroHelpLabel"_s);
    ASSERT_NE(giro, nullptr);
    ASSERT_NE(help, nullptr);
    // Both edges are converted to the screen's coordinates, because each widget counts from its
    // own parent. A box that starts at 100 and is 30 high ends at 130, so the help may begin at
    // 130 or lower.
    const int giroBottom = giro->mapTo(screen, QPoint(0, giro->height())).y();
    const int helpTop = help->mapTo(screen, QPoint(0, 0)).y();
    EXPECT_GE(helpTop, giroBottom);
    // The label must be at least as high as its wrapped text needs at the present width, or the
    // last lines would be cut off.
    EXPECT_GE(help->height(), help->heightForWidth(help->width()));
}

} // namespace
} // namespace korvel::test
