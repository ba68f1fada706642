/*
 * Exercises the category screen's smart creation, renaming, deletion and choice of department, and
 * checks the tiles, the messages and the stored data. Categories are put into the database before
 * the screen opens, and the tests wait for the list because it loads afterwards. The screen's
 * dialogs hold up the call that opens them, so the answer to a dialog is queued first and the
 * screen's method is called second. The queued function then runs inside the dialog's own event
 * loop.
 */
#include "../shell_fixture.h"
#include "modules/settings/presentation/category_management_screen.h"
#include "repositories/category_department_overrides_repository.h"
#include "repositories/category_repository.h"
#include "repositories/product_repository.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace korvel::test {
namespace {

class CategoryScreenTest : public ShellFixture
{
protected:
    CategoryScreenTest() { signIn(QStringLiteral("local-admin")); }
    ~CategoryScreenTest() override { window.close(); }

    Category addCategory(const QString& name)
    {
        return runAndWait([name](Repositories& r) { return r.categories().create(name); });
    }
    // Does not wait for the list, so a test that reads tiles has to wait for them itself.
    void openScreen()
    {
        screen = new CategoryManagementScreen(services);
        show(screen);
    }
    QListWidget* list() { return screen->findChild<QListWidget*>(QStringLiteral("categoryList")); }
    // Gives an empty text for a row that isn't there, so a waiting test can keep asking while the
    // list is still loading or being rebuilt.
    QString tile(int row) { return list()->count() > row ? list()->item(row)->text() : QString(); }
    QString snack() { return SnackBar::of(&window)->currentMessage(); }
    // Counts the audit log's entries about categories and not the categories themselves. This
    // shows whether a write took place even when the visible name stays the same.
    qint64 categoryRows()
    {
        return runAndWait([](Repositories& r) {
            return r.database()
                .connection()
                .scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE entity_type = 'category'"))
                ->toInteger();
        });
    }
    /** Runs @p act inside the next modal dialog, once it is shown. */
    void inNextDialog(std::function<void(QWidget*)> act)
    {
        // The timer has to be set before the dialog opens, because the opening call does not
        // return until the dialog is closed. The action is copied into the timer's function, which
        // runs after this method has returned.
        QTimer::singleShot(0, [act] {
            waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
            act(QApplication::activeModalWidget());
        });
    }
    static void click(QWidget* dialog, const QString& name)
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton);
    }

    CategoryManagementScreen* screen = nullptr;
};

TEST_F(CategoryScreenTest, SmartCategoriesReportWhatTheyCreatedThenThatTheyWereReady)
{
    addCategory(QStringLiteral("Bebidas"));
    openScreen();
    auto* smart = screen->findChild<QPushButton*>(QStringLiteral("smartCategoriesButton"));
    QTest::mouseClick(smart, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Categorías inteligentes creadas: 12."); }))
        << snack().toStdString();
    // One category existed and twelve were created, which makes 13 tiles. The second click finds
    // them all present and has to say so instead of reporting a number.
    EXPECT_TRUE(waitUntil([&] { return list()->count() == 13; }));
    QTest::mouseClick(smart, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Las categorías inteligentes ya estaban listas."); }))
        << snack().toStdString();
}

struct RenameCase
{
    const char* name;
    const char* typed;
    const char* stored;
    // How many audit entries the rename must add: 1 for a real change, 0 when nothing is written.
    int rows;
};

class CategoryRenameTest : public CategoryScreenTest, public testing::WithParamInterface<RenameCase>
{ };

TEST_P(CategoryRenameTest, WritesOnlyANewNonBlankName)
{
    const Category category = addCategory(QStringLiteral("Bebidas"));
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return list()->count() == 1; }));
    // Taken after the category was created, so that entries from its creation are not counted as
    // part of the rename.
    const qint64 before = categoryRows();
    const QString typed = QString::fromUtf8(GetParam().typed);
    inNextDialog([typed](QWidget* dialog) {
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("categoryNameLineEdit"));
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
    });
    screen->rename(category);
    const QString stored = QString::fromUtf8(GetParam().stored);
    EXPECT_TRUE(waitUntil([&] { return tile(0).contains(stored); })) << tile(0).toStdString();
    EXPECT_TRUE(waitUntil([&] { return categoryRows() == before + GetParam().rows; }));
}

// The typed name is trimmed before it is judged. "  Bebidas  " becomes the present name and writes
// nothing, blanks alone become empty and write nothing, and " Refrescos " becomes a new name and
// adds one entry.
INSTANTIATE_TEST_SUITE_P(Names, CategoryRenameTest,
                         testing::Values(RenameCase {"SameNameWithBlanks", "  Bebidas  ", "Bebidas", 0},
                                         RenameCase {"OnlyBlanks", "   ", "Bebidas", 0},
                                         RenameCase {"NewName", " Refrescos ", "Refrescos", 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CategoryScreenTest, AUsedCategoryIsNotDeletedAndAnUnusedOneIs)
{
    const Category used = addCategory(QStringLiteral("Bebidas"));
    const Category unused = addCategory(QStringLiteral("Dulces"));
    // A single product is enough to make the first category count as used.
    runAndWait([id = used.id](Repositories& r) {
        r.products().create(
            {.name = QStringLiteral("Agua"), .salePriceCents = 1000, .unit = QStringLiteral("pieza"), .categoryId = id});
    });
    openScreen();
    // Both deletions are confirmed in the same way, so the refusal comes from the product that
    // uses the category and not from the answer in the dialog.
    inNextDialog([](QWidget* dialog) { click(dialog, QStringLiteral("confirmDeleteCategoryButton")); });
    screen->confirmDelete(used);
    ASSERT_TRUE(waitUntil([&] {
        return snack() == QStringLiteral("No se puede borrar porque tiene productos. Puedes archivarla.");
    })) << snack().toStdString();
    EXPECT_TRUE(SnackBar::of(&window)->currentIsError()) << "a refusal is an error, never a notice";
    inNextDialog([](QWidget* dialog) { click(dialog, QStringLiteral("confirmDeleteCategoryButton")); });
    screen->confirmDelete(unused);
    EXPECT_TRUE(waitUntil([&] { return list()->count() == 1; }));
    EXPECT_TRUE(tile(0).contains(QStringLiteral("Bebidas")));
}

TEST_F(CategoryScreenTest, ADepartmentOverrideShowsAndTheAutomaticEntryRemovesIt)
{
    const Category category = addCategory(QStringLiteral("Leche y quesos"));
    openScreen();
    // Without an override the department is derived from the category's name, and the tile's text
    // ends with it.
    ASSERT_TRUE(waitUntil([&] { return tile(0).endsWith(QStringLiteral("Lácteos")); })) << tile(0).toStdString();

    inNextDialog([](QWidget* dialog) {
        auto* choice = dialog->findChild<QComboBox*>(QStringLiteral("departmentComboBox"));
        choice->setCurrentIndex(choice->findData(QStringLiteral("grocery")));
        click(dialog, QStringLiteral("saveDepartmentButton"));
    });
    screen->editDepartment(category);
    // Read without a wait: when editDepartment returns, the dialog has closed and the tile already
    // shows the choice.
    EXPECT_TRUE(tile(0).endsWith(QStringLiteral("Abarrotes"))) << tile(0).toStdString();

    QString automatic;
    // Capturing the local by reference is sound because the dialog is answered before
    // editDepartment returns, while the variable still exists.
    inNextDialog([&automatic](QWidget* dialog) {
        auto* choice = dialog->findChild<QComboBox*>(QStringLiteral("departmentComboBox"));
        // The dialog has to open on the override saved before, or saving it unchanged would alter
        // the department.
        EXPECT_EQ(choice->currentData().toString(), QStringLiteral("grocery"));
        automatic = choice->itemText(0);
        choice->setCurrentIndex(0);
        click(dialog, QStringLiteral("saveDepartmentButton"));
    });
    screen->editDepartment(category);
    EXPECT_EQ(automatic, QStringLiteral("Automático: Lácteos"));
    EXPECT_TRUE(tile(0).endsWith(QStringLiteral("Lácteos"))) << tile(0).toStdString();
    // Going back to the automatic entry removes the stored override. Had the derived department
    // been stored as a fixed choice, the tile would look the same but this list would not be
    // empty.
    EXPECT_TRUE(CategoryDepartmentOverridesRepository(services.preferences()).load().isEmpty());

    // Cancelling keeps what is there.
    inNextDialog([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    screen->editDepartment(category);
    EXPECT_TRUE(tile(0).endsWith(QStringLiteral("Lácteos")));
}

} // namespace
} // namespace korvel::test
