/*
 * Checks the review of products marked pending_review: the similarity badge as a plain function of
 * the score, the review screen, and the search dialog for a merge target. The screen tests seed
 * products through the repositories, open the screen and act on it with clicks or keys, then read
 * the outcome from the snack bar, the list model and the database. Results arrive later than the
 * click, so they are polled with waitUntil. Confirmations open as modal questions, so
 * answerNextQuestion() has to be called before the click that raises one.
 */
#include "../shell_fixture.h"
#include "modules/settings/presentation/pending_product_card.h"
#include "modules/settings/presentation/pending_product_list_model.h"
#include "modules/settings/presentation/product_review_screen.h"
#include "modules/settings/presentation/select_product_search_dialog.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "shared/widgets/menu_row_delegate.h"
#include "shared/widgets/snack_bar.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace korvel::test {
namespace {

// --- The similarity badge ---

struct BadgeCase
{
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    double score;
    const char* text;
    const char* colour;
};

class SimilarityBadgeTest : public testing::TestWithParam<BadgeCase>
{ };

TEST_P(SimilarityBadgeTest, ShowsTheRoundedPercentInItsColour)
{
    EXPECT_EQ(ProductReviewScreen::badgeText(GetParam().score), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(ProductReviewScreen::badgeColour(GetParam().score), QString::fromLatin1(GetParam().colour));
}

// A score of 0.836 shows as 84%, and 0.505, which is 50.5 percent, goes up to 51%. The colour
// changes at 0.8 inclusive: 0.8 gives #FF8A00, 0.79 already gives #168BFF.
INSTANTIATE_TEST_SUITE_P(Scores, SimilarityBadgeTest,
                         testing::Values(BadgeCase {"Close", 0.836, "84% similitud", "#FF8A00"},
                                         BadgeCase {"JustClose", 0.8, "80% similitud", "#FF8A00"},
                                         BadgeCase {"JustBelow", 0.79, "79% similitud", "#168BFF"},
                                         BadgeCase {"HalfUp", 0.505, "51% similitud", "#168BFF"}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- The screen ---

class ProductReviewScreenTest : public ShellFixture
{
protected:
    // Each test of this class starts with the inventory module on and local-admin signed in.
    ProductReviewScreenTest()
    {
        setModules({ModuleKey::inventory});
        signIn(QStringLiteral("local-admin"));
    }
    // Closes the window before the members of ShellFixture, which the screen works with, are
    // destroyed.
    ~ProductReviewScreenTest() override { window.close(); }

    // Creates the product through the repository and then sets review status and stock with plain
    // SQL, as create() is given neither. The product is read once more at the end, so the returned
    // copy carries the status set here and not the one it was created with.
    Product addProduct(const QString& name, const QString& code, bool pending = false, double stock = 0)
    {
        return runAndWait([=](Repositories& r) {
            const Product created = r.products().create({.codes = {{code, QStringLiteral("upc_primary")}},
                                                         .name = name,
                                                         .salePriceCents = 2000,
                                                         .unit = QStringLiteral("pieza")});
            r.database().connection().execute(
                QStringLiteral("UPDATE products SET review_status = ? WHERE id = ?"),
                {pending ? QStringLiteral("pending_review") : QStringLiteral("confirmed"), created.id});
            // An UPDATE, so it relies on create() having made the stock row; without that row it
            // would change nothing and the quantity would be lost silently.
            r.database().connection().execute(
                QStringLiteral("UPDATE product_stock SET quantity = ? WHERE product_id = ?"), {stock, created.id});
            return *r.products().getById(created.id);
        });
    }
    // Dereferences the result, so the id must exist. The merge test depends on getById() still
    // finding a product after it was archived.
    Product productById(const QString& id)
    {
        return *runAndWait([id](Repositories& r) { return r.products().getById(id); });
    }
    void openScreen()
    {
        screen = new ProductReviewScreen(services);
        show(screen);
    }
    QPushButton* confirmAll() { return screen->findChild<QPushButton*>(QStringLiteral("confirmAllButton")); }
    int rows() const { return screen->model().rowCount(); }
    /** The card of the current row, while one is shown. */
    PendingProductCard* card() const
    {
        PendingProductCard* shown = screen->card();
        // A card that exists but is hidden counts as none, so a null result means "not shown"
        // rather than "not created".
        return shown && shown->isVisible() ? shown : nullptr;
    }
    QString snack() { return SnackBar::of(&window)->currentMessage(); }
    /** Answers the next question with the button named @p button. */
    void answerNextQuestion(const QString& button)
    {
        // Queued ahead of the click, so it also works if that click does not return until the
        // question is answered: the timer then fires inside the question's own event loop.
        QTimer::singleShot(0, [button] {
            waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
            QTest::mouseClick(QApplication::activeModalWidget()->findChild<QPushButton*>(button), Qt::LeftButton);
        });
    }
    // Null while no card shows or the card has no merge button yet, so the tests poll it to learn
    // that the proposals have arrived. With several proposals it gives the first one found.
    QPushButton* firstMergeButton()
    {
        return card() ? card()->findChild<QPushButton*>(QStringLiteral("mergeIntoThisButton")) : nullptr;
    }

    ProductReviewScreen* screen = nullptr;
};

TEST_F(ProductReviewScreenTest, WithNothingPendingShowsOnlyTheEmptyMessage)
{
    // A confirmed product, so the message must come from filtering by status and not from an empty
    // table.
    addProduct(QStringLiteral("Galletas Marías"), QStringLiteral("7501"));
    openScreen();
    auto* empty = screen->findChild<QLabel*>(QStringLiteral("noPendingReviews"));
    ASSERT_TRUE(waitUntil([&] { return empty->isVisible(); }));
    EXPECT_FALSE(confirmAll()->isVisible());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(card(), nullptr);
}

TEST_F(ProductReviewScreenTest, MergingIntoAProposedProductMovesCodesAndStockAndArchivesTheDuplicate)
{
    // One code and 10 in stock here, one code and 3 on the duplicate: after the merge the kept
    // product must have 2 codes and a quantity of 13.
    const Product kept = addProduct(QStringLiteral("Galletas Marías Gamesa"), QStringLiteral("7501"), false, 10);
    const Product duplicate = addProduct(QStringLiteral("Galletas Marías"), QStringLiteral("7502"), true, 3);
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return firstMergeButton() != nullptr; }));
    // Counts just the pending duplicate; the confirmed product is a merge target and not part of
    // the list.
    EXPECT_EQ(confirmAll()->text(), QStringLiteral("Confirmar todos (1)"));

    answerNextQuestion(QStringLiteral("confirmButton"));
    QTest::mouseClick(firstMergeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("Unido exitosamente a \"Galletas Marías Gamesa\"."); }))
        << snack().toStdString();
    EXPECT_TRUE(productById(duplicate.id).archived);
    const auto codes = runAndWait([id = kept.id](Repositories& r) { return r.products().codes(id); });
    EXPECT_EQ(codes.size(), 2u);
    EXPECT_EQ(runAndWait([id = kept.id](Repositories& r) { return r.inventory().getProductQuantity(id); }), 13.0);
    EXPECT_TRUE(waitUntil([&] { return rows() == 0 && card() == nullptr; }));
}

TEST_F(ProductReviewScreenTest, AConflictingCodeShowsItsReasonAndKeepsTheCard)
{
    addProduct(QStringLiteral("Galletas Marías Gamesa"), QStringLiteral("7501"));
    const Product duplicate = addProduct(QStringLiteral("Galletas Marías"), QStringLiteral("7502"), true);
    const Product third = addProduct(QStringLiteral("Refresco"), QStringLiteral("9900"));
    // The same code active on a third product, as an older database may hold it.
    executeAndWait(QStringLiteral("INSERT INTO product_codes (id, product_id, code, code_type) VALUES ('dup', '%1', "
                                  "'7502', 'upc_previous')")
                       .arg(third.id));
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return firstMergeButton() != nullptr; }));
    answerNextQuestion(QStringLiteral("confirmButton"));
    QTest::mouseClick(firstMergeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return snack() == QStringLiteral("Error al unir productos: Uno de sus códigos ya pertenece a otro producto activo.");
    })) << snack().toStdString();
    // A refused merge changes nothing: the duplicate is not archived and its row and card stay.
    EXPECT_FALSE(productById(duplicate.id).archived);
    ASSERT_EQ(rows(), 1);
    ASSERT_NE(card(), nullptr);
    // The message can appear before the card has finished, so the button is checked once the card
    // is no longer working.
    EXPECT_TRUE(waitUntil([&] { return !card()->isWorking(); }));
    EXPECT_TRUE(card()->findChild<QPushButton*>(QStringLiteral("confirmAsNewButton"))->isEnabled());
    EXPECT_EQ(screen->model().index(0).data(MenuRowDelegate::BadgeRole).toString(), QString());
}

TEST_F(ProductReviewScreenTest, ConfirmAllCountsTheListedProducts)
{
    addProduct(QStringLiteral("Galletas"), QStringLiteral("7501"), true);
    addProduct(QStringLiteral("Refresco"), QStringLiteral("7502"), true);
    openScreen();
    // Waits for the full count and not just for the button, because the confirmation acts on the
    // listed products.
    ASSERT_TRUE(waitUntil([&] { return confirmAll()->isVisible() && confirmAll()->text() == QStringLiteral("Confirmar todos (2)"); }));
    answerNextQuestion(QStringLiteral("confirmButton"));
    QTest::mouseClick(confirmAll(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack() == QStringLiteral("2 artículos confirmados como independientes."); }))
        << snack().toStdString();
    // With both confirmed nothing is pending, so the list, the card and the button itself all go.
    EXPECT_TRUE(waitUntil([&] { return rows() == 0 && card() == nullptr && !confirmAll()->isVisible(); }));
}

TEST_F(ProductReviewScreenTest, AnImportOfThousandsCostsNoMoreWidgetsThanOneAndTheCardFollowsTheRow)
{
    addProduct(QStringLiteral("Galletas Marías Gamesa"), QStringLiteral("7501"));
    const Product first = addProduct(QStringLiteral("Galletas Marías"), QStringLiteral("7502"), true);
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return firstMergeButton() != nullptr; }));
    // Lets late child objects come or go first, since the counts before and after the import are
    // compared exactly.
    QTest::qWait(50);
    const qsizetype few = screen->findChildren<QObject*>().size();

    // Counts i from 1 to 3000 and inserts one pending product for each. created_at grows with i,
    // so "Importado 3000" is the newest, and %04d pads the numbers so that names sort in numeric
    // order too.
    executeAndWait(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
        " INSERT INTO products (id, internal_code, name, sale_price_cents, review_status, created_at)"
        " SELECT 'imp-' || i, 'I' || i, 'Importado ' || printf('%04d', i), 1000, 'pending_review', 1893456000 + i"
        " FROM n"));
    // The 3000 imported rows and the one already there. The open screen has to pick them up
    // without being built again.
    ASSERT_TRUE(waitUntil([&] { return rows() == 3001; }));
    EXPECT_EQ(screen->model().product(0).id, first.id) << "oldest first; the current row stays";
    ASSERT_TRUE(waitUntil([&] { return firstMergeButton() != nullptr; }));
    QTest::qWait(50);
    // Exact equality on purpose: a single object per product would add 3000 to the count.
    EXPECT_EQ(screen->findChildren<QObject*>().size(), few) << "no widget, request or timer per product";
    EXPECT_EQ(confirmAll()->text(), QStringLiteral("Confirmar todos (3001)"));

    // The keyboard walks the rows and the one card shows each in turn.
    screen->list()->setFocus();
    // End jumps to the last row, the newest product. The card is checked with no wait in between,
    // so it has to follow the current row at once.
    QTest::keyClick(screen->list(), Qt::Key_End);
    ASSERT_NE(card(), nullptr);
    EXPECT_EQ(card()->product().name, QStringLiteral("Importado 3000"));
    // The product held by the card and the text on its label are compared separately, as one could
    // change without the other.
    EXPECT_EQ(labelText(card(), QStringLiteral("pendingProductName")), QStringLiteral("Importado 3000"));
}

TEST_F(ProductReviewScreenTest, TheSearchDialogLeavesOutTheReviewedAndArchivedProducts)
{
    // Both "Tamarindo" products match the search, yet neither may be offered: this one is the
    // product under review, which cannot be merged into itself, and the other is archived.
    const Product reviewed = addProduct(QStringLiteral("Tamarindo enchilado"), QStringLiteral("7501"), true);
    const Product archived = addProduct(QStringLiteral("Tamarindo dulce"), QStringLiteral("7502"));
    runAndWait([archived](Repositories& r) { r.products().archive(archived, std::nullopt); });
    addProduct(QStringLiteral("Cacahuate"), QStringLiteral("7503"));
    openScreen();
    auto* dialog = new SelectProductSearchDialog(services, reviewed.id, screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), so the test can go on to type into the dialog.
    dialog->open();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("mergeSearchLineEdit"));
    auto* empty = dialog->findChild<QLabel*>(QStringLiteral("mergeSearchEmpty"));
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("mergeSearchList"));
    QTest::keyClicks(field, QStringLiteral("Tamarindo"));
    ASSERT_TRUE(waitUntil([&] { return empty->isVisible(); }));
    EXPECT_EQ(list->count(), 0);

    // Clearing the field takes effect immediately: the empty message goes and no rows appear,
    // which is why nothing is awaited here.
    field->clear();
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(list->count(), 0);
    QTest::keyClicks(field, QStringLiteral("Caca"));
    ASSERT_TRUE(waitUntil([&] { return list->count() == 1; }));
    // Return in the search field takes the product without moving the focus to the list; with one
    // row left there is no doubt which.
    QTest::keyClick(field, Qt::Key_Return);
    // Must be read straight after the key press. A closed dialog with WA_DeleteOnClose is deleted
    // once the event loop runs again, so no wait may come in between.
    ASSERT_TRUE(dialog->chosen());
    EXPECT_EQ(dialog->chosen()->name, QStringLiteral("Cacahuate"));
}

} // namespace
} // namespace korvel::test
