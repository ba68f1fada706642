/*
 * Drives the dialog that receives, removes or counts a product's stock through its real widgets,
 * then compares what it shows with what the database holds. A shared base opens the dialog and
 * finds its fields by object name; the tests type into them, press Enter or click, and answer any
 * question that appears on top. A flag set by the dialog's closing callback tells them that a
 * change went through, after which they read stock, prices and the latest audit row. Modules,
 * pricing settings, permissions and the product have to be in place before the dialog is opened.
 */
#include "korvel_register_shared/entry_bounds.h"
#include "repositories/audit_log_repository.h"
#include "services/pricing_settings_controllers.h"
#include "stock_screens_fixture.h"
#include "support/case_name.h"

namespace korvel::test {
namespace {

class AdjustStockDialogTest : public StockScreensTest
{
protected:
    /** Opens the dialog of @p product over a plain page and waits for the quantity field and the stock. */
    void open(const Product& product)
    {
        host = new QWidget;
        show(host);
        // The callback captures the fixture, and its flag is what the tests wait for before they
        // read the database.
        showAdjustStockDialog(host, services, product, [this] { closed = true; });
        // Focus in the quantity field means the dialog is ready for typing. A failed ASSERT leaves
        // only this helper, so the calling test goes on after it.
        ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("adjustQuantityLineEdit"); }));
        // The line shows a dash until the stock has been read; without this wait a test could
        // compare against the placeholder.
        ASSERT_TRUE(waitUntil([&] { return !stockLine().contains(QStringLiteral("—")); }));
    }

    // Like the other lookups here, this dereferences what it finds, so the dialog must be open.
    QString stockLine() { return adjustDialog()->findChild<QLabel*>(QStringLiteral("adjustStockLine"))->text(); }
    QString preview() { return adjustDialog()->findChild<QLabel*>(QStringLiteral("adjustPreview"))->text(); }
    QLineEdit* dialogField(const QString& name) { return adjustDialog()->findChild<QLineEdit*>(name); }
    // isVisibleTo() asks whether the button would show if the dialog were shown, so the answer
    // depends on the button being hidden and not on the state of the window.
    bool segmentShown(const QString& name)
    {
        return adjustDialog()->findChild<QPushButton*>(name)->isVisibleTo(adjustDialog());
    }

    /** The last stock audit row of the product. */
    AuditLog lastStockRow(const QString& productId)
    {
        // Takes the newest quantity row by rowid and dereferences it, so call it only once a
        // movement of this product has been written.
        return runAndWait([productId](Repositories& r) {
            return *r.database().connection().selectOne<AuditLogsTable>(
                QStringLiteral("SELECT * FROM audit_logs WHERE entity_id = ? AND field_name = 'quantity'"
                               " ORDER BY rowid DESC LIMIT 1"),
                {productId});
        });
    }

    QWidget* host = nullptr;
    // Stays false while the dialog refuses or asks, and so also serves as proof that nothing
    // closed it.
    bool closed = false;
};

// --- Modes offered by permission ---

struct PermissionCase
{
    const char* name;
    // JSON array of permission names, handed as it stands to setPermissions().
    const char* permissions;
    bool add;
    bool remove;
    bool exact;
    // The mode the dialog must open in, before any segment is clicked.
    AdjustStockDialog::Mode start;
};

void PrintTo(const PermissionCase& c, std::ostream* out)
{
    *out << c.name;
}

class DialogPermissionTest : public AdjustStockDialogTest, public testing::WithParamInterface<PermissionCase>
{
};

TEST_P(DialogPermissionTest, OffersTheModesTheUserMayApply)
{
    const PermissionCase& c = GetParam();
    // Set before signing in and opening, so that the dialog is built for a user who already has
    // these permissions.
    setPermissions(QStringLiteral("cashier-1"), QString::fromUtf8(c.permissions));
    signIn(QStringLiteral("cashier-1"));
    open(addProduct(QStringLiteral("Jabón"), QStringLiteral("750"), 800, 4));
    EXPECT_EQ(segmentShown(QStringLiteral("addSegment")), c.add);
    EXPECT_EQ(segmentShown(QStringLiteral("removeSegment")), c.remove);
    EXPECT_EQ(segmentShown(QStringLiteral("exactSegment")), c.exact);
    EXPECT_EQ(adjustDialog()->mode(), c.start);
    // The stock is shown whatever the user may do with it, including to someone who can only
    // receive.
    EXPECT_EQ(stockLine(), QStringLiteral("Hay 4 en este momento."));
}

// Rules the rows pin down: receive_inventory offers adding and inventory_adjustments offers
// removing, while set_exact_inventory offers counting only together with inventory_adjustments.
// The dialog starts in Add when that is offered and in Remove otherwise.
INSTANTIATE_TEST_SUITE_P(
    Permissions, DialogPermissionTest,
    testing::Values(
        PermissionCase {"Receiver", R"(["receive_inventory"])", true, false, false, AdjustStockDialog::Mode::Add},
        PermissionCase {"AdjusterStartsRemoving", R"(["inventory_adjustments"])", false, true, false,
                        AdjustStockDialog::Mode::Remove},
        PermissionCase {"Counter", R"(["inventory_adjustments","set_exact_inventory"])", false, true, true,
                        AdjustStockDialog::Mode::Remove},
        PermissionCase {"CountingWithoutAdjustmentsIsNotOffered", R"(["receive_inventory","set_exact_inventory"])",
                        true, false, false, AdjustStockDialog::Mode::Add},
        PermissionCase {"Everything", R"(["receive_inventory","inventory_adjustments","set_exact_inventory"])", true,
                        true, true, AdjustStockDialog::Mode::Add}),
    CaseName());

// --- Applying ---

enum class Answer
{
    None, ///< no question expected
    Confirm, ///< large quantity: click the confirmation
    Keep, ///< cost drop: keep the previous cost
    // cost drop: accept the captured cost; if the field was emptied, the product still keeps its
    // cost
    AcceptNew,
    // cost drop: go back to the dialog with nothing written
    Cancel,
};

// One pass through the dialog: the product it starts from, what is typed, how the questions are
// answered and what must be stored. The rows fill the fields by position, so a new field belongs
// at the end with a default, or every row shifts.
struct ApplyCase
{
    const char* name;
    AdjustStockDialog::Mode mode;
    double stock;
    std::optional<qint64> productCost;
    const char* quantity;
    // An empty string differs from nullptr: it clears the field, which means no new cost was
    // given.
    const char* cost; // nullptr: leave the field as it opened
    Answer large;
    Answer drop;
    // What follows: nothing written when stockAfter is empty.
    std::optional<double> stockAfter;
    // Expected both on the product and in the audit row; checked in add mode only.
    std::optional<qint64> costAfter;
    // The cost the audit row records for the units received; empty when the cost field was
    // cleared, even though the product keeps a cost.
    std::optional<qint64> costApplied;
    // The test never types a reason, so this is the text the dialog supplies for its mode.
    const char* reason;
    // Message expected inside the dialog; nullptr means that none is checked.
    const char* snack;
    const char* dropText = nullptr;
    /** The refusal under the quantity field, when the mode cannot take it. */
    const char* fieldError = nullptr;
    // Sold by the piece unless a row says otherwise, so rows that expect a fraction to be stored
    // name kg or litro.
    const char* unit = "pieza";
};

void PrintTo(const ApplyCase& c, std::ostream* out)
{
    *out << c.name;
}

class DialogApplyTest : public AdjustStockDialogTest, public testing::WithParamInterface<ApplyCase>
{
protected:
    // Handles one possible question. The test calls it once for each dialog, in the order in which
    // they can appear, and passes None where no question may come.
    void answer(Answer expected, const QString& dialogName)
    {
        if (expected == Answer::None) {
            // Gives an unwanted question time to open. The adjustment dialog may itself be the
            // modal one, so the check goes by name and does not demand that nothing is modal.
            QTest::qWait(30);
            EXPECT_TRUE(modal() == nullptr || modal()->objectName() != dialogName) << dialogName.toStdString();
            return;
        }
        ASSERT_TRUE(waitUntil([&] { return modal() && modal()->objectName() == dialogName; }))
            << dialogName.toStdString();
        if (dialogName == QStringLiteral("mouseOnlyConfirmDialog")) {
            // Enter never confirms: a scanner's Enter lands here.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(modal(), Qt::Key_Return);
            ASSERT_NE(modal(), nullptr);
            clickInModal(QStringLiteral("largeQuantityConfirmButton"));
            return;
        }
        // Only a row that sets dropText checks the wording; the other rows just need the question
        // to appear.
        if (const char* expectedText = GetParam().dropText) {
            EXPECT_EQ(modal()->findChild<QLabel*>(QStringLiteral("costDropText"))->text(),
                      QString::fromUtf8(expectedText));
        }
        // Whatever is neither Keep nor AcceptNew presses cancel, so Confirm has no meaning for
        // this question.
        clickInModal(expected == Answer::Keep            ? QStringLiteral("costDropKeepButton")
                         : expected == Answer::AcceptNew ? QStringLiteral("costDropAcceptButton")
                                                         : QStringLiteral("costDropCancelButton"));
    }
};

TEST_P(DialogApplyTest, WritesWhatTheModeAndTheAnswersSay)
{
    const ApplyCase& c = GetParam();
    const Product product
        = addProduct(QStringLiteral("Jabón"), QStringLiteral("750"), c.productCost, c.stock, {}, QString::fromUtf8(c.unit));
    open(product);
    // No click is needed for Add, the mode the dialog opens in when the user may use it.
    if (c.mode == AdjustStockDialog::Mode::Remove)
        QTest::mouseClick(adjustDialog()->findChild<QPushButton*>(QStringLiteral("removeSegment")), Qt::LeftButton);
    if (c.mode == AdjustStockDialog::Mode::SetExact)
        QTest::mouseClick(adjustDialog()->findChild<QPushButton*>(QStringLiteral("exactSegment")), Qt::LeftButton);
    // Puts the keyboard at the start of the chain whichever segment was clicked.
    dialogField(QStringLiteral("adjustQuantityLineEdit"))->setFocus();
    // Counted after the product is created, so that rows written by the setup do not pass for the
    // dialog's own.
    const qint64 rowsBefore = stockAuditRows();

    // By keyboard alone: quantity, Enter, cost, Enter, sale price (add mode), Enter, reason, Enter.
    type(QString::fromUtf8(c.quantity));
    key(Qt::Key_Return);
    // Only adding passes through cost and sale price; in the other two modes Enter goes from the
    // quantity straight to the reason.
    if (c.mode == AdjustStockDialog::Mode::Add) {
        EXPECT_EQ(focusName(), QStringLiteral("adjustCostLineEdit"));
        // With nullptr the field keeps the product's own cost, so receiving at 800 cents applies
        // 800.
        if (c.cost)
            retype(QString::fromUtf8(c.cost));
        key(Qt::Key_Return);
        EXPECT_EQ(focusName(), QStringLiteral("adjustSalePriceLineEdit"));
        key(Qt::Key_Return);
    }
    EXPECT_EQ(focusName(), QStringLiteral("adjustReasonLineEdit"));
    // Enter in the last field applies the change with the reason left blank.
    key(Qt::Key_Return);
    // The large quantity is asked about before the cost drop, so the answers must be given in this
    // order.
    answer(c.large, QStringLiteral("mouseOnlyConfirmDialog"));
    answer(c.drop, QStringLiteral("costDropQuestion"));

    if (c.snack) {
        ASSERT_TRUE(waitUntil([&] { return snackIn(adjustDialog()) == QString::fromUtf8(c.snack); }))
            << snackIn(adjustDialog()).toStdString();
    }
    // Covers both a refusal and a cancelled question: the dialog stays usable with the typed
    // quantity in it, and stock, prices and audit rows are as before.
    if (!c.stockAfter) {
        // Time for a wrong write or a wrong close to show itself before the checks.
        QTest::qWait(50);
        EXPECT_FALSE(closed);
        ASSERT_NE(adjustDialog(), nullptr);
        EXPECT_TRUE(adjustDialog()->findChild<QPushButton*>(QStringLiteral("adjustApplyButton"))->isEnabled());
        EXPECT_TRUE(adjustDialog()->findChild<QPushButton*>(QStringLiteral("adjustCancelButton"))->isEnabled());
        EXPECT_EQ(dialogField(QStringLiteral("adjustQuantityLineEdit"))->text(), QString::fromUtf8(c.quantity));
        auto* error = adjustDialog()->findChild<QLabel*>(QStringLiteral("adjustQuantityError"));
        // A hidden label counts as no text. fromUtf8(nullptr) gives a null string, which compares
        // equal to an empty one, so rows without a fieldError expect the label to be hidden or
        // blank.
        EXPECT_EQ(error->isVisibleTo(adjustDialog()) ? error->text() : QString(), QString::fromUtf8(c.fieldError));
        EXPECT_EQ(stockOf(product.id), c.stock);
        EXPECT_EQ(stockAuditRows(), rowsBefore);
        // Cost and stock stand or fall together: receiving 2 at $9.00 into a stock of -5 is
        // refused, and the cost has to stay at 800 cents rather than become 900.
        const Product stored = productById(product.id);
        EXPECT_EQ(stored.costPriceCents, c.productCost);
        EXPECT_EQ(stored.salePriceCents, 2000);
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_DOUBLE_EQ(stockOf(product.id), *c.stockAfter);
    const AuditLog row = lastStockRow(product.id);
    EXPECT_EQ(row.reason, QString::fromUtf8(c.reason));
    if (c.mode == AdjustStockDialog::Mode::Add) {
        // Keeping the previous cost after typing 5.00 over 1000 cents gives 1000 both here and as
        // the applied cost; accepting gives 500 for both. A cleared field over 800 leaves 800 here
        // and no applied cost.
        EXPECT_EQ(productById(product.id).costPriceCents, c.costAfter);
        EXPECT_EQ(row.costAfterCents, c.costAfter);
        EXPECT_EQ(row.costAppliedCents, c.costApplied);
        EXPECT_EQ(row.costBeforeCents, c.productCost);
        EXPECT_EQ(row.movementType, QStringLiteral("receipt"));
        // The row carries the unit as text of its own, compared here with the one the product was
        // created with.
        EXPECT_EQ(row.unitSnapshot, QString::fromUtf8(c.unit));
    }
}

constexpr auto add = AdjustStockDialog::Mode::Add;
constexpr auto take = AdjustStockDialog::Mode::Remove;
constexpr auto count = AdjustStockDialog::Mode::SetExact;
const char* const received = "Entrada de inventario";
// Judged by the resulting stock, not by the direction: receiving 2 into -5 would still leave -3,
// and removing 3 from 2 would leave -1. Both get this message.
const char* const negative = "La operación dejaría el inventario en negativo.";
// Expected for 2.5 received, 0.5 removed and 3.5 counted of a product sold by the piece; 1.5 of
// one sold by the kilogram or litre goes through.
const char* const fractionOfAPiece = "Este producto se vende por pieza: la cantidad debe ser un número entero.";

// The rows sit on both sides of each limit. 500 units ask nothing, 500.5 and 999999 ask for a
// mouse confirmation, and 999999.5 is refused. A previous cost of 999 cents asks nothing even when
// it falls to 100. From 1000 cents, a fall to 500 (50%) asks, while 501 does not. A cleared cost
// counts as a fall of 100%, so it asks over 1000 cents but not over 800.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogApplyTest,
    testing::Values(
        ApplyCase {"CommaDecimal", add, 0, 800, "1,5", nullptr, Answer::None, Answer::None, 1.5, 800, 800, received,
                   nullptr, nullptr, nullptr, "kg"},
        ApplyCase {"ThousandsSeparatorsAreNoQuantity",
                   add,
                   0,
                   800,
                   "1.234,5",
                   nullptr,
                   Answer::None,
                   Answer::None,
                   std::nullopt,
                   {},
                   {},
                   nullptr,
                   nullptr,
                   nullptr,
                   "Escribe la cantidad solo con números y punto decimal, sin comas de miles (ej. 2.5)."},
        ApplyCase {"500NeedsNoConfirmation", add, 0, 800, "500", nullptr, Answer::None, Answer::None, 500, 800, 800,
                   received, nullptr},
        ApplyCase {"500_5IsConfirmedWithTheMouse", add, 0, 800, "500.5", nullptr, Answer::Confirm, Answer::None, 500.5,
                   800, 800, received, nullptr, nullptr, nullptr, "kg"},
        ApplyCase {"999999IsConfirmed", add, 0, 800, "999999", nullptr, Answer::Confirm, Answer::None, 999999, 800, 800,
                   received, nullptr},
        ApplyCase {"Above999999IsRefused",
                   add,
                   0,
                   800,
                   "999999.5",
                   nullptr,
                   Answer::None,
                   Answer::None,
                   std::nullopt,
                   {},
                   {},
                   nullptr,
                   "La cantidad máxima permitida por movimiento de inventario es 999,999."},
        ApplyCase {"ACostOf999CentsNeverAsks", add, 0, 999, "2", "1.00", Answer::None, Answer::None, 2, 100, 100,
                   received, nullptr},
        ApplyCase {"ADropToHalfKeepsThePreviousCost", add, 0, 1000, "2", "5.00", Answer::None, Answer::Keep, 2, 1000,
                   1000, received, nullptr,
                   "El costo anterior era de $10.00, pero el costo capturado es de $5.00 (caída de 50%).\n\n¿Deseas "
                   "mantener el costo anterior para evitar corromper tu margen o confirmar el nuevo costo?"},
        ApplyCase {"ADropToHalfAccepted", add, 0, 1000, "2", "5.00", Answer::None, Answer::AcceptNew, 2, 500, 500,
                   received, nullptr},
        ApplyCase {"ADropToHalfCancelled",
                   add,
                   0,
                   1000,
                   "2",
                   "5.00",
                   Answer::None,
                   Answer::Cancel,
                   std::nullopt,
                   {},
                   {},
                   nullptr,
                   nullptr},
        ApplyCase {"501CentsAsksNothing", add, 0, 1000, "2", "5.01", Answer::None, Answer::None, 2, 501, 501, received,
                   nullptr},
        ApplyCase {"AnEmptiedCostKeepsTheCost", add, 3, 800, "2", "", Answer::None, Answer::None, 5, 800, std::nullopt,
                   received, nullptr},
        ApplyCase {"AnEmptiedCostOf1000AsksWithADropOf100", add, 3, 1000, "2", "", Answer::None, Answer::AcceptNew, 5,
                   1000, std::nullopt, received, nullptr},
        ApplyCase {"ReceivingIntoMinus5IsRefusedAndKeepsThePrices",
                   add,
                   -5,
                   800,
                   "2",
                   "9.00",
                   Answer::None,
                   Answer::None,
                   std::nullopt,
                   {},
                   {},
                   nullptr,
                   negative},
        ApplyCase {"RemovingBeyondTheStockIsRefused",
                   take,
                   2,
                   800,
                   "3",
                   nullptr,
                   Answer::None,
                   Answer::None,
                   std::nullopt,
                   {},
                   {},
                   nullptr,
                   negative},
        ApplyCase {"Removing",
                   take,
                   2,
                   800,
                   "1.5",
                   nullptr,
                   Answer::None,
                   Answer::None,
                   0.5,
                   {},
                   {},
                   "Ajuste de inventario",
                   nullptr,
                   nullptr,
                   nullptr,
                   "litro"},
        ApplyCase {"CountingZero",
                   count,
                   4,
                   800,
                   "0",
                   nullptr,
                   Answer::None,
                   Answer::None,
                   0,
                   {},
                   {},
                   "Fijar existencia exacta",
                   nullptr},
        // No stock is stored past the largest quantity, whatever road asks.
        ApplyCase {"CountingPastTheLargestIsRefusedInTheField",
                   count,
                   4,
                   800,
                   "2000000",
                   nullptr,
                   Answer::None,
                   Answer::None,
                   std::nullopt,
                   {},
                   {},
                   nullptr,
                   nullptr,
                   nullptr,
                   "La cantidad máxima permitida es 999,999."},
        ApplyCase {"CountingBelowZeroIsRefusedInTheField",
                   count,
                   4,
                   800,
                   "-1",
                   nullptr,
                   Answer::None,
                   Answer::None,
                   std::nullopt,
                   {},
                   {},
                   nullptr,
                   nullptr,
                   nullptr,
                   "La existencia contada no puede ser negativa: escribe 0 o más."},
        ApplyCase {"CountingNothingIsRefusedInTheField",
                   count,
                   4,
                   800,
                   "",
                   nullptr,
                   Answer::None,
                   Answer::None,
                   std::nullopt,
                   {},
                   {},
                   nullptr,
                   nullptr,
                   nullptr,
                   "Escribe la existencia contada, 0 o más."},
        ApplyCase {"RemovingMinusOneIsRefusedInTheField",
                   take,
                   4,
                   800,
                   "-1",
                   nullptr,
                   Answer::None,
                   Answer::None,
                   std::nullopt,
                   {},
                   {},
                   nullptr,
                   nullptr,
                   nullptr,
                   "Escribe una cantidad mayor que 0."},
        // A product sold by the piece moves in whole pieces; the store refuses a fraction and the field says why.
        ApplyCase {"ReceivingHalfAPieceIsRefusedInTheField", add, 0, 800, "2.5", "9.00", Answer::None, Answer::None,
                   std::nullopt, {}, {}, nullptr, nullptr, nullptr, fractionOfAPiece},
        ApplyCase {"RemovingHalfAPieceIsRefusedInTheField", take, 4, 800, "0.5", nullptr, Answer::None, Answer::None,
                   std::nullopt, {}, {}, nullptr, nullptr, nullptr, fractionOfAPiece},
        ApplyCase {"CountingHalfAPieceIsRefusedInTheField", count, 4, 800, "3.5", nullptr, Answer::None, Answer::None,
                   std::nullopt, {}, {}, nullptr, nullptr, nullptr, fractionOfAPiece}),
    CaseName());

TEST_F(AdjustStockDialogTest, AMemberOfASharedFamilyShowsAndAveragesThePoolItSellsFrom)
{
    setModules({ModuleKey::inventory, ModuleKey::weightedInventory});
    // Averaging needs the module, this setting and a chosen category; the product joins that
    // category further down.
    services.weightedInventorySettingsController().setEnabled(true);
    services.weightedInventorySettingsController().toggleCategory(QStringLiteral("cat-1"), true);
    const Family water = addFamily(QStringLiteral("f-1"), QStringLiteral("Agua"), QStringLiteral("shared"));
    // The member's own stock is 0, so the 10 shown later can only come from the family's pool.
    Product product = addProduct(QStringLiteral("Agua 1L"), QStringLiteral("752"), 1000, 0, water.id);
    executeAndWait(QStringLiteral("UPDATE products SET category_id = 'cat-1'"));
    // Fills the pool through the repository rather than the dialog, so 10 units are there at the
    // product's cost of $10.00.
    runAndWait([](Repositories& r) { r.inventory().adjustFamilyStock(QStringLiteral("f-1"), QStringLiteral("Entrada"), 10); });
    // Read again because the copy in hand was taken before the category was set.
    product = productById(product.id);
    open(product);
    EXPECT_EQ(stockLine(), QStringLiteral("Hay 10 en este momento."));
    type(QStringLiteral("10"));
    key(Qt::Key_Return);
    retype(QStringLiteral("20.00"));
    // The average weighs the pool: 10 at $10.00 plus 10 at $20.00 is $300.00 over 20 units, or
    // $15.00. Weighing the member's own stock of 0 would give $20.00.
    EXPECT_EQ(preview(), QStringLiteral("Se recibirán 10. Quedarán 20. Costo $15.00 · Venta $20.00."));
    key(Qt::Key_Return);
    // The first Enter leaves the cost for the reason and this one applies; there is no stop at the
    // sale price, which is hidden while costs are averaged.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(productById(product.id).costPriceCents, 1500) << "the 10 already in the pool cost $10.00 each";
    // The received units went into the family's pool: 10 + 10.
    EXPECT_EQ(bagOf(QStringLiteral("f-1")), 20.0);
}

TEST_F(AdjustStockDialogTest, WeightedCostAveragesOldAndReceivedStock)
{
    setModules({ModuleKey::inventory, ModuleKey::weightedInventory});
    services.weightedInventorySettingsController().setEnabled(true);
    services.weightedInventorySettingsController().toggleCategory(QStringLiteral("cat-1"), true);
    Product product = addProduct(QStringLiteral("Frijol"), QStringLiteral("751"), 1000, 10);
    // Sets every product in the table, which here is just this one, and has to run before the
    // dialog gets its copy.
    executeAndWait(QStringLiteral("UPDATE products SET category_id = 'cat-1'"));
    product = productById(product.id);
    open(product);
    // With averaged costs the sale price cannot be edited here, although the preview still shows
    // it.
    EXPECT_FALSE(dialogField(QStringLiteral("adjustSalePriceLineEdit"))->isVisibleTo(adjustDialog()));
    type(QStringLiteral("10"));
    key(Qt::Key_Return);
    retype(QStringLiteral("20.00"));
    // (10 × $10.00 + 10 × $20.00) / 20 = $15.00, already worked out before anything is applied.
    EXPECT_EQ(preview(), QStringLiteral("Se recibirán 10. Quedarán 20. Costo $15.00 · Venta $20.00."));
    key(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("adjustReasonLineEdit"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(productById(product.id).costPriceCents, 1500);
    EXPECT_EQ(productById(product.id).salePriceCents, 2000);
    // The audit row keeps the price paid for this receipt, $20.00, while the product carries the
    // average of $15.00.
    EXPECT_EQ(lastStockRow(product.id).costAppliedCents, 2000);
}

struct DerivedCostCase
{
    const char* name;
    PricingMethod method;
    const char* cost;
};

void PrintTo(const DerivedCostCase& c, std::ostream* out)
{
    *out << c.name;
}

class DerivedCostTest : public AdjustStockDialogTest, public testing::WithParamInterface<DerivedCostCase>
{
};

TEST_P(DerivedCostTest, AnEmptyCostFollowsTheSalePriceOnce)
{
    // Method and margin are set before opening, so that the dialog works with them from the start.
    services.pricingMethodController().setMethod(GetParam().method);
    services.pricingSettingsController().setDefaultMarginPercent(30);
    // Created without a cost, so the field opens empty and there is something to derive.
    open(addProduct(QStringLiteral("Arroz"), QStringLiteral("752"), std::nullopt, 4));
    QLineEdit* sale = dialogField(QStringLiteral("adjustSalePriceLineEdit"));
    QLineEdit* cost = dialogField(QStringLiteral("adjustCostLineEdit"));
    EXPECT_EQ(cost->text(), QString());
    sale->setFocus();
    // setText() emits textChanged but not textEdited, so the cost must follow a change that no key
    // press made.
    sale->setText(QStringLiteral("10"));
    EXPECT_EQ(cost->text(), QString::fromUtf8(GetParam().cost));
    // Once filled, the cost stays: a fresh derivation from $30.00 would give 21.00 by gross margin
    // or 23.08 by markup.
    sale->setText(QStringLiteral("30"));
    EXPECT_EQ(cost->text(), QString::fromUtf8(GetParam().cost)) << "a cost in the field is never overwritten";
}

// Both start from a sale price of $10.00 and 30 percent. Gross margin takes the percentage off the
// price, 10 × 0.70 = 7.00; markup divides it out, 10 / 1.30 = 7.692, rounded to 7.69.
INSTANTIATE_TEST_SUITE_P(Methods, DerivedCostTest,
                         testing::Values(DerivedCostCase {"GrossMargin", PricingMethod::GrossMargin, "7.00"},
                                         DerivedCostCase {"Markup", PricingMethod::Markup, "7.69"}),
                         CaseName());

// A receipt once wrote a member's own sale price, which the next save of the product form put back.
TEST_F(AdjustStockDialogTest, AMembersSalePriceIsTheFamilysAndTheFieldSaysSo)
{
    executeAndWait(QStringLiteral("INSERT INTO families (id, name, inventory_mode, suggested_sale_price_cents)"
                                  " VALUES ('fam-r', 'Refrescos', 'detailed', 1600)"));
    const Product cola = addProduct(QStringLiteral("Cola"), QStringLiteral("754"), 800, 4, QStringLiteral("fam-r"));
    // The member takes the family's 1600 cents and not the 2000 that products outside a family get
    // in these tests.
    ASSERT_EQ(cola.salePriceCents, 1600);
    open(cola);
    // One more round trip to the database: the dialog's own read of the family has come back before it.
    runAndWait([](Repositories&) { return true; });
    type(QStringLiteral("3"));
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    // Differs from the family's $16.00, which is what must bring the refusal.
    retype(QStringLiteral("18.00"));
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    auto* error = adjustDialog()->findChild<QLabel*>(QStringLiteral("adjustSalePriceError"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisibleTo(adjustDialog()); }));
    EXPECT_EQ(error->text(), QStringLiteral("El precio lo fija la familia «Refrescos»."));
    // The keyboard is back in the field at fault, so the retype further down lands there without a
    // click.
    EXPECT_EQ(focusName(), QStringLiteral("adjustSalePriceLineEdit"));
    EXPECT_EQ(stockOf(cola.id), 4);

    // The family's price goes with the receipt.
    retype(QStringLiteral("16.00"));
    adjustDialog()->findChild<QPushButton*>(QStringLiteral("adjustApplyButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    // The quantity typed before the refusal was kept: 4 + 3 = 7.
    EXPECT_EQ(stockOf(cola.id), 7);
    EXPECT_EQ(productById(cola.id).salePriceCents, 1600);
}

struct RefusedCostCase
{
    const char* name;
    const char* cost;
    // A QString rather than a literal, since some of the expected messages come from EntryBounds
    // functions.
    QString refusal;
};

void PrintTo(const RefusedCostCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedCostTest : public AdjustStockDialogTest, public testing::WithParamInterface<RefusedCostCase>
{
};

// "2,500" or "1,000.50" once read as no cost: nothing under the field, and the drop question worked from $0.00.
TEST_P(RefusedCostTest, IsSaidUnderTheFieldBeforeAnyQuestionAndTheDialogStays)
{
    // The cost of 1000 cents matters: from there a typed cost taken as zero would raise the
    // cost-drop question, so its absence below proves something.
    const Product soap = addProduct(QStringLiteral("Jabón"), QStringLiteral("750"), 1000, 4);
    open(soap);
    type(QStringLiteral("3"));
    key(Qt::Key_Return);
    ASSERT_EQ(focusName(), QStringLiteral("adjustCostLineEdit"));
    retype(QString::fromUtf8(GetParam().cost));
    // Applies from the cost field directly, without passing through sale price and reason.
    adjustDialog()->findChild<QPushButton*>(QStringLiteral("adjustApplyButton"))->click();

    auto* error = adjustDialog()->findChild<QLabel*>(QStringLiteral("adjustCostError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisibleTo(adjustDialog()));
    EXPECT_EQ(error->text(), GetParam().refusal);
    EXPECT_EQ(focusName(), QStringLiteral("adjustCostLineEdit"));
    QTest::qWait(30);
    // The adjustment dialog is itself the top modal widget when no question lies over it.
    EXPECT_EQ(modal(), adjustDialog()) << "no cost-drop question";
    EXPECT_FALSE(closed);
    EXPECT_EQ(stockOf(soap.id), 4);
    EXPECT_EQ(productById(soap.id).costPriceCents, 1000);

    // Edited, the line goes; a cost that reads is received.
    retype(QStringLiteral("12.50"));
    // Checked before applying again: editing alone must clear the message.
    EXPECT_FALSE(error->isVisibleTo(adjustDialog()));
    adjustDialog()->findChild<QPushButton*>(QStringLiteral("adjustApplyButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(stockOf(soap.id), 7);
    // $12.50 is above the previous $10.00, so the receipt goes through with no drop question to
    // answer.
    EXPECT_EQ(productById(soap.id).costPriceCents, 1250);
}

// "2,500" can be read as 2500 or as 2.50, so its message offers both spellings and picks neither.
// The other rows cover a separator combined with cents, a negative amount and a third decimal.
INSTANTIATE_TEST_SUITE_P(
    Costs, RefusedCostTest,
    testing::Values(RefusedCostCase {"CommaThousands", "2,500",
                                     QStringLiteral("Escribe 2500 (sin coma de miles) o 2.50 (con punto decimal).")},
                    RefusedCostCase {"ThousandsAndCents", "1,000.50",
                                     EntryBounds::unreadableAmountMessage()},
                    RefusedCostCase {"BelowZero", "-5", EntryBounds::negativeAmountMessage()},
                    RefusedCostCase {"ThirdDecimal", "12.345", EntryBounds::tooManyDecimalsMessage()}),
    CaseName());

TEST_F(AdjustStockDialogTest, ThePreviewFollowsTheTypedValues)
{
    open(addProduct(QStringLiteral("Aceite"), QStringLiteral("753"), 800, 4));
    // Before any quantity is typed the preview counts it as 0 and shows the product's current cost
    // of 800 cents.
    EXPECT_EQ(preview(), QStringLiteral("Se recibirán 0. Quedarán 4. Costo $8.00 · Venta $20.00."));
    type(QStringLiteral("2.5"));
    key(Qt::Key_Return);
    retype(QStringLiteral("12.50"));
    key(Qt::Key_Return);
    retype(QStringLiteral("20.00"));
    // 4 in stock plus 2.5 received is 6.5; the cost is the one typed, with no averaging set up in
    // this test.
    EXPECT_EQ(preview(), QStringLiteral("Se recibirán 2.5. Quedarán 6.5. Costo $12.50 · Venta $20.00."));
    // An empty cost reads as "no change", in line with the apply cases where a cleared field
    // leaves the product's cost alone.
    dialogField(QStringLiteral("adjustCostLineEdit"))->clear();
    EXPECT_EQ(preview(), QStringLiteral("Se recibirán 2.5. Quedarán 6.5. Costo sin cambio · Venta $20.00."));
}

// "Quitar" hides the cost and price fields; their room once stayed as an empty band above the buttons.
TEST_F(AdjustStockDialogTest, EachModeLeavesNoEmptyBandAboveTheButtons)
{
    open(addProduct(QStringLiteral("Aceite"), QStringLiteral("753"), 800, 4));
    // Distance from the bottom edge of the reason field to the top edge of the apply button, both
    // mapped to the dialog's coordinates because the two may have different parents.
    const auto gapAboveButtons = [&] {
        AdjustStockDialog* dialog = adjustDialog();
        const QWidget* reason = dialogField(QStringLiteral("adjustReasonLineEdit"));
        const QWidget* apply = dialog->findChild<QPushButton*>(QStringLiteral("adjustApplyButton"));
        return apply->mapTo(dialog, QPoint(0, 0)).y() - reason->mapTo(dialog, QPoint(0, reason->height())).y();
    };
    // Measured in Add, the mode with the cost and price fields showing, and used as the yardstick
    // for the others.
    const int addGap = gapAboveButtons();
    EXPECT_LT(addGap, 60);
    for (const char* segment : {"removeSegment", "exactSegment", "addSegment"}) {
        QTest::mouseClick(adjustDialog()->findChild<QPushButton*>(QString::fromLatin1(segment)), Qt::LeftButton);
        // Lets pending layout work run; otherwise the positions could still be those of the
        // previous mode.
        QCoreApplication::processEvents();
        // Allows 8 pixels of difference. The loop ends with Add, so going back to the fuller mode
        // is checked too.
        EXPECT_LE(gapAboveButtons(), addGap + 8) << segment;
    }
}

} // namespace
} // namespace korvel::test

namespace korvel::test {
namespace {

// The modes are reached without the mouse: Tab (here back from the quantity) and Space, or their Alt key;
// each choice hands the keyboard back to the quantity.
TEST_F(AdjustStockDialogTest, TheModesAreReachedByTabAndByTheirAltKeys)
{
    open(addProduct(QStringLiteral("Aceite"), QStringLiteral("753"), 800, 4));
    ASSERT_EQ(adjustDialog()->mode(), AdjustStockDialog::Mode::Add);

    // One step back from the quantity reaches the last of the three segments, the one for the
    // exact count.
    QTest::keyClick(target(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), QStringLiteral("exactSegment"));
    key(Qt::Key_Space);
    EXPECT_EQ(adjustDialog()->mode(), AdjustStockDialog::Mode::SetExact);
    EXPECT_EQ(focusName(), QStringLiteral("adjustQuantityLineEdit"));

    // Starts with Remove because the dialog is in SetExact by now; in this order each key has to
    // change the mode, so none can pass by doing nothing.
    const std::pair<Qt::Key, AdjustStockDialog::Mode> altKeys[] = {{Qt::Key_Q, AdjustStockDialog::Mode::Remove},
                                                                   {Qt::Key_A, AdjustStockDialog::Mode::Add},
                                                                   {Qt::Key_F, AdjustStockDialog::Mode::SetExact}};
    for (const auto& [altKey, mode] : altKeys) {
        // Sent to the widget that has the keyboard, so the shortcut must work while the quantity
        // field is being edited.
        QTest::keyClick(target(), altKey, Qt::AltModifier);
        ASSERT_TRUE(waitUntil([&] { return adjustDialog()->mode() == mode; })) << int(altKey);
        EXPECT_EQ(focusName(), QStringLiteral("adjustQuantityLineEdit"));
    }
}

} // namespace
} // namespace korvel::test
