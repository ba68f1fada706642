/*
 * Drives the backup screen from the keyboard against a real database file and reads the results
 * back from labels, message texts, the archive folder and the restore code's file. The fixture
 * points HOME at a temporary folder before the screen exists, so backups and wrong code counts
 * land there. Restores pass through two modal dialogs, first the confirmation and then the code,
 * and the helpers answer them in that order. A successful restore ends in the replaced exit
 * function, which stores the code it was given. A failed or abandoned one has to leave that record
 * empty and the screen usable.
 */
#include "../shell_fixture.h"
#include "korvel_core_sql/file_operations.h"
#include "lan/inventory_lan_service.h"
#include "modules/cash_register/presentation/closing_exit.h"
#include "modules/settings/presentation/backup_screen.h"
#include "modules/settings/presentation/restore_code_dialog.h"
#include "repositories/backup_repository.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QtEndian>
#include <sqlite3.h>
#include <string_view>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

/**
 * The screen over a home folder of its own (the archives go to its Documents folder, the restore code
 * to its data folder), with the application's exit replaced by a recorder.
 */
class BackupScreenTest : public ShellFixture
{
protected:
    // The old HOME and the old exit function are saved in the initialiser list, before the body
    // overwrites both, so that the destructor can put them back.
    BackupScreenTest()
        : previousHome(qgetenv("HOME"))
        , previousExit(ClosingExit::exit())
    {
        qputenv("HOME", folder.path().toUtf8());
        ClosingExit::exit() = [this](int code) { exitCode = code; };
    }
    // The recorder captures this object, so the saved exit function has to return before the
    // object is gone. The navigator is deleted first, while the recorder and the temporary HOME
    // are still in place, and its pointer is cleared because the base fixture's destructor runs
    // after this one.
    ~BackupScreenTest() override
    {
        delete navigator;
        navigator = nullptr;
        ClosingExit::exit() = previousExit;
        qputenv("HOME", previousHome);
    }

    // Signs in before the screen is built, then waits until the list has loaded, which shows
    // either as the "no backups" label or as at least one row. A failed ASSERT leaves this
    // function and not the calling test.
    void open(const QString& userId = u"local-admin"_s, BackupScreen::OpenArchiveDialog openArchive = {})
    {
        signIn(userId);
        screen = new BackupScreen(services, std::move(openArchive));
        show(screen);
        ASSERT_TRUE(waitUntil([&] { return screen->findChild<QLabel*>(u"noBackupsLabel"_s)->isVisible() || !rows().isEmpty(); }));
    }

    template <typename T = QPushButton> T* child(const QString& name) const { return screen->findChild<T*>(name); }
    // Collects the restore buttons the user can see. Hidden ones are children of the screen too
    // and would otherwise be counted as archives.
    QList<QPushButton*> rows() const
    {
        QList<QPushButton*> visible;
        for (QPushButton* button : screen->findChildren<QPushButton*>(u"restoreBackupButton"_s)) {
            if (button->isVisible())
                visible << button;
        }
        return visible;
    }
    QString snack() const { return SnackBar::of(screen)->currentMessage(); }
    // On Linux this location lies under HOME unless XDG_DATA_HOME is set, which is how the changed
    // HOME moves the store into the test's folder.
    QString storeFolder() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Korvel POS/Security"_s;
    }
    // Reads the count of wrong codes straight from the store's file: four bytes, least significant
    // first, at offsets 54 to 57. A file that can't be opened reads as 0, so 0 means either no
    // wrong code or no file yet.
    quint32 wrongCodes() const
    {
        QFile file(storeFolder() + u"/restore.kvrs"_s);
        return file.open(QIODevice::ReadOnly) ? qFromLittleEndian<quint32>(file.readAll().constData() + 54) : 0;
    }
    // Replaces the code through the repository, without the dialog. It passes the same current
    // code that the dialog tests type into field 0, so it suits a store whose code has not been
    // changed yet.
    void changeCode(const QString& code)
    {
        runAndWait([code](Repositories& r) { r.backups().changeRestoreCredential(u"8352"_s, code); });
    }

    // Polls the active modal widget until it has the wanted type and object name and is visible.
    // Callers press a key and then wait here, so the dialogs have to open without blocking that
    // key press. The check is an EXPECT because ASSERT can't be used in a function that returns a
    // value; callers therefore test the result for null themselves.
    template <typename T> T* waitForDialog(const QString& name)
    {
        T* found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            found = qobject_cast<T*>(QApplication::activeModalWidget());
            return found && found->objectName() == name && found->isVisible();
        })) << name.toStdString() << " active: "
            << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none")
            << " " << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString() : "");
        return found;
    }
    /** Confirms the restore question by keyboard: from "Cancelar", back to "Restaurar y cerrar". */
    void confirmByKeyboard()
    {
        QMessageBox* box = waitForDialog<QMessageBox>(u"restoreConfirmBox"_s);
        ASSERT_TRUE(box);
        QPushButton* confirm = box->findChild<QPushButton*>(u"confirmRestoreButton"_s);
        confirm->setFocus();
        // Space presses this button. Return would not do: sent to the same box it cancels the
        // restore, as one of the cancel cases checks.
        QTest::keyClick(confirm, Qt::Key_Space);
    }
    // Answers the second question. The focus check makes sure that a user can type the code at
    // once, without first clicking into the field.
    void typeCode(const QString& code)
    {
        RestoreCodeDialog* dialog = waitForDialog<RestoreCodeDialog>(u"restoreCodeDialog"_s);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(dialog->field(0)->hasFocus());
        QTest::keyClicks(dialog->field(0), code);
        QTest::keyClick(dialog->field(0), Qt::Key_Return);
    }

    QByteArray previousHome;
    std::function<void(int)> previousExit;
    // Empty until the application asks to exit. An optional is needed because 0 is itself a real
    // result, the code of a successful restore.
    std::optional<int> exitCode;
    // Null until open() has run, so the helpers that look up children must not be called before
    // it.
    BackupScreen* screen = nullptr;
};

struct RoleCase
{
    std::string name;
    QString userId;
    // The visibility expected of both the button that changes the code and the warning about the
    // temporary code, which appear and vanish together here.
    bool ownerControls;
};

class BackupScreenRoleTest : public BackupScreenTest, public ::testing::WithParamInterface<RoleCase>
{ };

// The extra administrator is added for each role, though one case alone signs in as it. The empty
// list label is checked for all roles, so a hidden button can't be explained by a screen that
// failed to load.
TEST_P(BackupScreenRoleTest, OnlyTheOwnerSeesTheCodeButtonAndTheTemporaryCodeWarning)
{
    addUser(u"admin-1"_s, u"administrator"_s);
    open(GetParam().userId);
    EXPECT_EQ(child(u"changeRestoreCodeButton"_s)->isVisible(), GetParam().ownerControls);
    EXPECT_EQ(child<QLabel>(u"restoreCodeWarning"_s)->isVisible(), GetParam().ownerControls);
    EXPECT_TRUE(child<QLabel>(u"noBackupsLabel"_s)->isVisible());
}

// The user id "local-admin" is the owner's. The account that holds the administrator role is a
// different one and does not get the owner's controls.
INSTANTIATE_TEST_SUITE_P(Roles, BackupScreenRoleTest,
                         ::testing::Values(RoleCase {"Owner", u"local-admin"_s, true},
                                           RoleCase {"Manager", u"manager-1"_s, false},
                                           RoleCase {"Administrator", u"admin-1"_s, false}),
                         CaseName());

TEST_F(BackupScreenTest, ABackupMadeNowIsShownAndListedWhileItsButtonsWait)
{
    open();
    QTest::keyClick(child(u"createBackupButton"_s), Qt::Key_Space);
    // These checks follow the key press without any wait, so the screen has to switch its text and
    // disable all three buttons within the press itself, before the backup's result is handled.
    EXPECT_EQ(child(u"createBackupButton"_s)->text(), u"Creando respaldo..."_s);
    EXPECT_FALSE(child(u"createBackupButton"_s)->isEnabled());
    EXPECT_FALSE(child(u"openBackupButton"_s)->isEnabled());
    EXPECT_FALSE(child(u"changeRestoreCodeButton"_s)->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
    const QString path = child<QLabel>(u"backupCreatedPath"_s)->text();
    EXPECT_TRUE(child<QFrame>(u"backupCreatedBox"_s)->isVisible());
    // The start of the path alone is compared. It proves that the archive went to the Documents
    // folder under the temporary HOME, and the rest of the name is left open.
    EXPECT_TRUE(path.startsWith(folder.path() + u"/Documents/Korvel POS Respaldos/korvel_pos_respaldo_"_s))
        << path.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(child(u"createBackupButton"_s)->isEnabled());
    EXPECT_EQ(child(u"createBackupButton"_s)->text(), u"Crear respaldo ahora"_s);
}

// The unit is chosen by the exact byte count and not by the rounded figure. 1048575 bytes is one
// short of a mebibyte, so it stays in kilobytes, and 1048575 / 1024 = 1023.999 rounds up to "1024
// KB". One byte more gives "1.0 MB".
TEST_F(BackupScreenTest, SizesReadInKilobytesBelowOneMebibyte)
{
    EXPECT_EQ(BackupScreen::sizeText(1048575), u"1024 KB"_s);
    EXPECT_EQ(BackupScreen::sizeText(1048576), u"1.0 MB"_s);
    EXPECT_EQ(BackupScreen::sizeText(0), u"0 KB"_s);
}

TEST_F(BackupScreenTest, AConfirmationThatDiffersChangesNothing)
{
    open();
    QTest::keyClick(child(u"changeRestoreCodeButton"_s), Qt::Key_Space);
    RestoreCodeDialog* dialog = waitForDialog<RestoreCodeDialog>(u"restoreCodeDialog"_s);
    ASSERT_TRUE(dialog);
    // Field 0 takes the current code, field 1 the new one and field 2 its confirmation. The
    // current code is right here, so the differing last digit, 6 against 7, is the sole reason for
    // the refusal.
    QTest::keyClicks(dialog->field(0), u"8352"_s);
    QTest::keyClicks(dialog->field(1), u"123456"_s);
    QTest::keyClicks(dialog->field(2), u"123457"_s);
    QTest::keyClick(dialog->field(2), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"La confirmación no coincide."_s; }))
        << snack().toStdString() << dialog->isVisible();
    EXPECT_TRUE(child<QLabel>(u"restoreCodeWarning"_s)->isVisible());
    // Asks the repository as well as the label, since a warning that is still visible would not
    // prove that the stored code was left alone.
    EXPECT_TRUE(runAndWait([](Repositories& r) { return r.backups().restoreCredentialMustChange(); }));
}

TEST_F(BackupScreenTest, TheOwnerChangesTheCodeAndTheWarningGoes)
{
    open();
    QTest::keyClick(child(u"changeRestoreCodeButton"_s), Qt::Key_Space);
    RestoreCodeDialog* dialog = waitForDialog<RestoreCodeDialog>(u"restoreCodeDialog"_s);
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->field(0), u"8352"_s);
    // The blanks around the new code have to be dropped before the comparison: " 123456 " must
    // match the confirmation "123456", or the change would be refused.
    QTest::keyClicks(dialog->field(1), u" 123456 "_s);
    QTest::keyClicks(dialog->field(2), u"123456"_s);
    QTest::keyClick(dialog->field(2), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Clave de restauración actualizada."_s; }));
    EXPECT_FALSE(child<QLabel>(u"restoreCodeWarning"_s)->isVisible());
}

/** A way of leaving the restore questions: none of them starts a restore or counts a wrong code. */
struct CancelCase
{
    std::string name;
    // Takes the base fixture because the class with the public helpers is declared further down.
    // Each lambda casts the reference back to that class, which is valid because the test passes
    // itself.
    std::function<void(BackupScreenTest&)> leave;
};

// The dialog helpers of the base are protected, and the lambdas of the cases stand outside the
// class. These forwarders give them public access.
class BackupScreenCancelTest : public BackupScreenTest, public ::testing::WithParamInterface<CancelCase>
{
public:
    void confirm() { confirmByKeyboard(); }
    void code(const QString& typed) { typeCode(typed); }
    template <typename T> T* dialog(const QString& name) { return waitForDialog<T>(name); }
};

TEST_P(BackupScreenCancelTest, StartsNoRestore)
{
    changeCode(u"123456"_s);
    open();
    runAndWait([](Repositories& r) { return r.backups().createBackup(); });
    // The archive was made through the repository, behind the screen's back, so the screen has to
    // load again before it can list it.
    screen->load();
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
    QTest::keyClick(rows().front(), Qt::Key_Space);
    GetParam().leave(static_cast<BackupScreenTest&>(*this));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
    // Something that must not happen can't be waited for. The short pause gives a restore started
    // by mistake the time to show itself before the checks.
    QTest::qWait(50);
    EXPECT_EQ(wrongCodes(), 0u);
    EXPECT_FALSE(exitCode);
    // Leaving the questions must hand the row's button back, so that the user can try the same
    // archive again.
    EXPECT_TRUE(rows().front()->isEnabled());
    EXPECT_EQ(runAndWait([](Repositories& r) { return r.backups().listBackups().size(); }), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, BackupScreenCancelTest,
    ::testing::Values(CancelCase {"EscapeOnTheConfirmation",
                                  [](BackupScreenTest& t) {
                                      auto& self = static_cast<BackupScreenCancelTest&>(t);
                                      QTest::keyClick(self.dialog<QMessageBox>(u"restoreConfirmBox"_s), Qt::Key_Escape);
                                  }},
                      CancelCase {"EnterOnTheConfirmationIsCancelar",
                                  [](BackupScreenTest& t) {
                                      auto& self = static_cast<BackupScreenCancelTest&>(t);
                                      QTest::keyClick(self.dialog<QMessageBox>(u"restoreConfirmBox"_s), Qt::Key_Return);
                                  }},
                      CancelCase {"EscapeOnTheCode",
                                  [](BackupScreenTest& t) {
                                      auto& self = static_cast<BackupScreenCancelTest&>(t);
                                      self.confirm();
                                      QTest::keyClick(self.dialog<RestoreCodeDialog>(u"restoreCodeDialog"_s)->field(0),
                                                      Qt::Key_Escape);
                                  }},
                      CancelCase {"AnEmptyCode",
                                  [](BackupScreenTest& t) {
                                      auto& self = static_cast<BackupScreenCancelTest&>(t);
                                      self.confirm();
                                      // Three blanks count as no code at all. This leaves the
                                      // restore like a cancel and must not add to the wrong codes.
                                      self.code(u"   "_s);
                                  }}),
    CaseName());

TEST_F(BackupScreenTest, AWrongCodeIsShownAndTheScreenStaysUsable)
{
    changeCode(u"123456"_s);
    open();
    runAndWait([](Repositories& r) { return r.backups().createBackup(); });
    screen->load();
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
    QTest::keyClick(rows().front(), Qt::Key_Space);
    confirmByKeyboard();
    typeCode(u"654321"_s);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"No se pudo restaurar: La clave de restauración no coincide."_s; }))
        << snack().toStdString();
    // A code that was really typed and differs is counted, unlike the cancelled questions. The
    // count is read from the store's file, so it has been written to disk and not merely kept by
    // the screen.
    EXPECT_EQ(wrongCodes(), 1u);
    EXPECT_FALSE(exitCode);
    EXPECT_TRUE(child(u"createBackupButton"_s)->isEnabled());
    EXPECT_TRUE(rows().front()->isEnabled());
}

TEST_F(BackupScreenTest, ARestoredArchiveEndsTheApplicationWithSuccess)
{
    changeCode(u"123456"_s);
    const QString archive = runAndWait([](Repositories& r) { return r.backups().createBackup(); });
    // This user is added after the archive was made, so it exists in the live database and not in
    // the archive. Its absence at the end is the proof that the content was really replaced.
    executeAndWait(u"INSERT INTO users (id, name, pin_hash, role) VALUES ('posterior', 'P', 'x', 'cashier')"_s);
    // The extension is in capitals on purpose for the check: a chosen file has to be accepted with
    // ".KVRB" as well as with the lower case form used further down.
    const QString copy = folder.filePath(u"elegido.KVRB"_s);
    ASSERT_TRUE(QFile::copy(archive, copy));
    // The function stands in for the file dialog and returns the copy at once, so the button leads
    // straight to the confirmation.
    open(u"local-admin"_s, [copy](QWidget*) { return copy; });

    QTest::keyClick(child(u"openBackupButton"_s), Qt::Key_Space);
    confirmByKeyboard();
    typeCode(u"123456"_s);
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    EXPECT_FALSE(rows().front()->isEnabled()) << "nothing can be pressed once the database is closed";

    // Opens the file again with a database object of its own, since the application's is closed by
    // now. The count for the later user goes from 1 before the restore to 0.
    KorvelDatabase reopened([this] { return folder.filePath(u"korvel_pos.sqlite"_s); });
    EXPECT_EQ(reopened.connection().scalar(u"SELECT count(*) FROM users WHERE id = 'posterior'"_s)->toInteger(), 0);
}

/**
 * File operations through which, once the restore's candidate file is being written (its check, after the
 * live file's path was read), the writer's connection refuses to read that path again: the swap then fails
 * with a plain database error, before it lets the database go.
 */
class PathRefusedAfterCheck : public FileOperations
{
public:
    explicit PathRefusedAfterCheck(sqlite3* writer)
        : _writer(writer)
    { }

    // The candidate's name is the signal to arm the refusal. The call is then passed on unchanged,
    // so the candidate file is really opened and written. Arming it again on a further open merely
    // sets the same callback.
    int open(const QByteArray& path, int flags, mode_t mode) override
    {
        if (path.contains(".korvel_restore_"))
            sqlite3_set_authorizer(_writer, &refuseDatabaseList, nullptr);
        return FileOperations::open(path, flags, mode);
    }

private:
    static int refuseDatabaseList(void*, int action, const char* name, const char*, const char*, const char*)
    {
        return action == SQLITE_PRAGMA && name != nullptr && std::string_view(name) == "database_list" ? SQLITE_DENY
                                                                                                       : SQLITE_OK;
    }

    // Borrowed from the database's own connection and not closed here.
    sqlite3* _writer;
};

// A swap that fails with a database error of its own, before the database was let go, replaced nothing: the
// program reads and sells on (the read threads it stopped for the swap run again), and says why.
TEST_F(BackupScreenTest, ASwapFailingBeforeTheDatabaseGoesLeavesTheProgramReading)
{
    changeCode(u"123456"_s);
    const QString archive = runAndWait([](Repositories& r) { return r.backups().createBackup(); });
    const QString copy = folder.filePath(u"elegido.kvrb"_s);
    ASSERT_TRUE(QFile::copy(archive, copy));
    PathRefusedAfterCheck operations(runAndWait([](Repositories& r) { return r.database().connection().handle(); }));
    // The operations are swapped in after the archive was made, so the backup itself ran with the
    // ordinary ones and the restore is what meets the refusal.
    runAndWait([&operations](Repositories& r) {
        r.backups().setFileOperations(operations);
        return true;
    });
    // The state before the restore is remembered instead of assumed, because the check below asks
    // that the service ends as it began, running or not.
    const bool lanRan = services.inventoryLan().isRunning();
    open(u"local-admin"_s, [copy](QWidget*) { return copy; });

    QTest::keyClick(child(u"openBackupButton"_s), Qt::Key_Space);
    confirmByKeyboard();
    typeCode(u"123456"_s);
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith(u"No se pudo restaurar: "_s); })) << snack().toStdString();
    EXPECT_FALSE(exitCode);
    EXPECT_TRUE(child(u"createBackupButton"_s)->isEnabled());
    EXPECT_EQ(services.inventoryLan().isRunning(), lanRan);

    // A query through the database's read path shows whether its threads are back. If they had
    // stayed stopped, the future would end cancelled, and that is checked before result() because
    // a cancelled future holds no value.
    QFuture<qint64> users
        = services.db()
              .read([](Repositories& r) {
                  return r.database().connection().scalar(u"SELECT count(*) FROM users"_s)->toInteger();
              })
              .future();
    ASSERT_TRUE(waitUntil([&] { return users.isFinished(); }));
    ASSERT_FALSE(users.isCanceled()) << "the reads were left stopped";
    EXPECT_GT(users.result(), 0);
}

} // namespace
} // namespace korvel::test
