/*
 * Drives stock moves through InventoryRepository and checks the quantity together with the audit
 * rows, since an accepted move writes both and a refused one must write neither. Moves by a delta
 * cover product stock, a family's shared stock and detailed receipts; exact counts and the checks
 * made before a sale are tried as well. Tests usually create a product, force a starting quantity
 * by SQL, run the move inside errorOf and compare the message, where empty text means accepted.
 * The parameterised suites repeat one body over starting stocks, units and limits.
 */
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/insufficient_inventory_exception.h"
#include "repositories/inventory_movement_types.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repository_test_fixture.h"
#include "support/case_name.h"

#include <limits>

namespace korvel::test {
namespace {

class InventoryRepositoryTest : public RepositoryTest
{
protected:
    // Sets who is acting before a test body runs. Audit rows take their user and device from here,
    // and the first test compares both values.
    InventoryRepositoryTest() { repositories.setActing({QStringLiteral("u-1"), QStringLiteral("KV-TEST")}); }

    InventoryRepository& inventory() { return repositories.inventory(); }

    // Sold by the piece, so moves made by hand on it must be whole units. A test that needs
    // fractions from such moves creates its own product with another unit.
    Product product(const QString& name = QStringLiteral("Jabón"), const QString& itemType = QStringLiteral("physical"))
    {
        return repositories.products().create(
            {.name = name, .salePriceCents = 1000, .unit = QStringLiteral("pieza"), .itemType = itemType});
    }

    // Leaves out rows about the product record itself, such as its activation, so the count covers
    // stock moves alone. They come in the order written, which makes front() the oldest.
    std::vector<AuditLog> stockRows(const QString& productId)
    {
        return db.select<AuditLogsTable>(
            QStringLiteral("SELECT * FROM audit_logs WHERE entity_id = ? AND entity_type <> 'product' ORDER BY rowid"),
            {productId});
    }

    // Returns empty text when the action finishes. Exceptions that are not a KorvelError pass
    // through and fail the test, so an unexpected kind of failure is not mistaken for a refusal.
    QString errorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const KorvelError& error) {
            return error.message();
        }
        return {};
    }

    // Writes past the repository: no limit is checked and no audit row appears, which lets tests
    // start from -5 or from infinity. It is an UPDATE, so it changes nothing unless the product
    // already has a stock row.
    void setStock(const QString& productId, double quantity)
    {
        db.execute(QStringLiteral("UPDATE product_stock SET quantity = ? WHERE product_id = ?"), {quantity, productId});
    }
};

TEST_F(InventoryRepositoryTest, FirstMoveWritesTheStockAndItsAuditRow)
{
    const Product soap = product();
    // Removes the stock row so that the move has to create it. The missing row counts as zero,
    // which is why the old value below is 0.0.
    db.execute(QStringLiteral("DELETE FROM product_stock"));
    inventory().adjustProductStock(soap.id, QStringLiteral("Entrada de inventario"), 5,
                                   {.sourceFolio = QStringLiteral("F-1"), .costAppliedCents = 900});
    EXPECT_EQ(inventory().getProductQuantity(soap.id), 5.0);
    const std::vector<AuditLog> rows = stockRows(soap.id);
    ASSERT_EQ(rows.size(), 1u);
    const AuditLog& row = rows.front();
    EXPECT_EQ(row.entityType, QStringLiteral("product_stock"));
    EXPECT_EQ(row.fieldName, QStringLiteral("quantity"));
    EXPECT_EQ(row.oldValue, QStringLiteral("0.0"));
    EXPECT_EQ(row.newValue, QStringLiteral("5.0"));
    // The call gave neither a movement type nor a source type; both were chosen from the reason
    // text and the direction of the move.
    EXPECT_EQ(row.movementType, QStringLiteral("receipt"));
    EXPECT_EQ(row.sourceType, QStringLiteral("inventory_entry"));
    EXPECT_EQ(row.relatedProductId, soap.id);
    EXPECT_EQ(row.sourceFolio, QStringLiteral("F-1"));
    EXPECT_EQ(row.costAppliedCents, 900);
    EXPECT_EQ(row.userId, QStringLiteral("u-1"));
    EXPECT_EQ(row.deviceId, QStringLiteral("KV-TEST"));
}

// A starting stock, a move and the stock expected after it.
struct ToleranceCase
{
    const char* name;
    double start;
    double delta;
    // Passed on to the move; when true, the stock may end below zero.
    bool allowNegative;
    std::optional<double> after; // nothing: refused
};

// The case names contain spaces, which a GoogleTest name cannot have. The suite therefore keeps
// numbered names, and this puts the readable one in the output.
void PrintTo(const ToleranceCase& c, std::ostream* out)
{
    *out << c.name;
}

class StockToleranceTest : public InventoryRepositoryTest, public testing::WithParamInterface<ToleranceCase>
{
};

TEST_P(StockToleranceTest, AppliesTheNegativeStockRule)
{
    const ToleranceCase& c = GetParam();
    // Sold by the kilo: a millionth of it is an amount (of a piece it would be none).
    const Product soap = repositories.products().create(
        {.name = QStringLiteral("Jabón"), .salePriceCents = 1000, .unit = QStringLiteral("kg")});
    // Has to follow the creation, which is what gives the product the stock row that setStock
    // updates.
    setStock(soap.id, c.start);
    const QString error = errorOf([&] {
        inventory().adjustProductStock(soap.id, QStringLiteral("Ajuste"), c.delta, {.allowNegative = c.allowNegative});
    });
    if (c.after) {
        EXPECT_EQ(error, QString());
        EXPECT_DOUBLE_EQ(inventory().getProductQuantity(soap.id), *c.after);
        EXPECT_EQ(stockRows(soap.id).size(), 1u);
    } else {
        EXPECT_EQ(error, QStringLiteral("La operación dejaría el inventario en negativo."));
        EXPECT_EQ(inventory().getProductQuantity(soap.id), c.start);
        // setStock leaves no audit row, so an empty list proves that the refused move wrote
        // nothing.
        EXPECT_TRUE(stockRows(soap.id).empty());
    }
}

// The rule looks at where the stock ends, not at the direction of the move. A receipt of 2 into -5
// ends at -3 and is refused, while one of 5 ends at 0 and passes. The tolerance is a millionth:
// -0.000001 is accepted and -0.0000011 is not.
INSTANTIATE_TEST_SUITE_P(
    Moves, StockToleranceTest,
    testing::Values(ToleranceCase {"ends exactly at the tolerance", 0, -0.000001, false, -0.000001},
                    ToleranceCase {"ends just below it", 0, -0.0000011, false, std::nullopt},
                    ToleranceCase {"receipt into a stock that stays negative", -5, 2, false, std::nullopt},
                    ToleranceCase {"receipt that clears a negative stock", -5, 5, false, 0.0},
                    ToleranceCase {"allowed negative sale", 0, -3, true, -3.0}));

TEST_F(InventoryRepositoryTest, AllowedNegativeMoveRecordsDecimalTexts)
{
    const Product soap = product();
    inventory().adjustProductStock(soap.id, QStringLiteral("Venta F-9"), -3, {.allowNegative = true});
    const AuditLog row = stockRows(soap.id).front();
    EXPECT_EQ(row.oldValue, QStringLiteral("0.0"));
    EXPECT_EQ(row.newValue, QStringLiteral("-3.0"));
    // The type comes from the reason, which starts with a capital «Venta», and from the negative
    // quantity.
    EXPECT_EQ(row.movementType, QStringLiteral("sale"));
    EXPECT_EQ(row.sourceType, QStringLiteral("sale"));
}

TEST_F(InventoryRepositoryTest, ChoosesMovementAndSourceTypes)
{
    // The lower-case «venta» is not taken for a sale, so the match depends on case and the sign
    // alone decides: a removal.
    EXPECT_EQ(InventoryMovementTypes::fallback(QStringLiteral("venta 1"), -1), QStringLiteral("adjustment_out"));
    // With no reason, only the sign is left, and zero counts as incoming.
    EXPECT_EQ(InventoryMovementTypes::fallback(std::nullopt, 0), QStringLiteral("adjustment_in"));
    EXPECT_EQ(InventoryMovementTypes::fallback(QStringLiteral("Cancelación de venta 7"), 1),
              QStringLiteral("sale_cancellation"));
    EXPECT_EQ(InventorySourceTypes::forMovement(QStringLiteral("return")), QStringLiteral("sale_return"));
    EXPECT_EQ(InventorySourceTypes::forMovement(QStringLiteral("release")), QStringLiteral("layaway"));
    EXPECT_EQ(InventorySourceTypes::forMovement(QStringLiteral("adjustment_out")), QStringLiteral("manual_adjustment"));

    const Product soap = product();
    // A movement type given by the caller wins over the reason, and the source type is then
    // derived from it.
    inventory().adjustProductStock(soap.id, QStringLiteral("x"), 1, {.movementType = QStringLiteral("return")});
    EXPECT_EQ(stockRows(soap.id).front().sourceType, QStringLiteral("sale_return"));
}

TEST_F(InventoryRepositoryTest, AddingStockReactivatesAnInactiveProduct)
{
    Product soap = product();
    repositories.products().setActive(soap, false, std::nullopt);
    // A move of zero brings in no goods, so the product stays inactive.
    inventory().adjustProductStock(soap.id, QStringLiteral("Ajuste"), 0);
    EXPECT_FALSE(repositories.products().getById(soap.id)->active);
    // Needs allowNegative because the stock is 0 at this point; it leaves -1 for the receipt
    // below.
    inventory().adjustProductStock(soap.id, QStringLiteral("Ajuste"), -1, {.allowNegative = true});
    EXPECT_FALSE(repositories.products().getById(soap.id)->active);

    // Takes the stock from -1 to 0. The product is reactivated although nothing is left to sell,
    // so what counts is that the move adds stock, not the quantity it reaches.
    inventory().adjustProductStock(soap.id, QStringLiteral("Entrada de inventario"), 1);
    EXPECT_TRUE(repositories.products().getById(soap.id)->active);
    const std::vector<AuditLog> rows = audit().forEntity(QStringLiteral("product"), soap.id);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().fieldName, QStringLiteral("active"));
    EXPECT_EQ(rows.front().newValue, QStringLiteral("true"));
    EXPECT_EQ(rows.front().reason, QStringLiteral("Activado automáticamente al recibir inventario"));
    EXPECT_EQ(rows.front().movementType, std::nullopt);
}

TEST_F(InventoryRepositoryTest, RefusesBadMovesWithoutWriting)
{
    const Product soap = product();
    // A row in this table is what makes the product a medicine, whose stock is kept by batches.
    db.execute(QStringLiteral("INSERT INTO medicine_products (product_id) VALUES (?)"), {soap.id});
    EXPECT_EQ(errorOf([&] { inventory().adjustProductStock(soap.id, QStringLiteral("x"), 1); }),
              QStringLiteral("Este producto se controla por lotes desde Medicamentos."));
    // The product is still a medicine, yet the answer is about the number, so an invalid delta is
    // refused before the batch rule is reached.
    EXPECT_EQ(errorOf([&] {
                  inventory().adjustProductStock(soap.id, QStringLiteral("x"),
                                                 std::numeric_limits<double>::quiet_NaN());
              }),
              QStringLiteral("El ajuste de inventario es inválido."));
    EXPECT_EQ(errorOf([&] { inventory().adjustProductStock(QStringLiteral("nope"), QStringLiteral("x"), 1); }),
              QStringLiteral("El producto ya no existe."));
    EXPECT_EQ(count(QStringLiteral("audit_logs WHERE entity_type = 'product_stock'")), 0);
    // An unknown product must not leave a stock row behind either.
    EXPECT_EQ(count(QStringLiteral("product_stock WHERE product_id = 'nope'")), 0);
    // The same product accepts the move once the caller states that it handles medicines.
    inventory().adjustProductStock(soap.id, QStringLiteral("Lote"), 1, {.allowMedicine = true});
    EXPECT_EQ(inventory().getProductQuantity(soap.id), 1.0);
}

// A quantity moved by hand in a given unit, and whether the whole-unit rule refuses it.
struct HandMoveCase
{
    const char* name;
    const char* unit;
    double quantity;
    bool refused;
};

class HandMoveTest : public InventoryRepositoryTest, public testing::WithParamInterface<HandMoveCase>
{
protected:
    /** The stock dialog's three moves of @p quantity: a receipt, a removal and a count. */
    std::vector<std::function<void()>> dialogMoves(const QString& productId, double quantity)
    {
        // The lambdas run after this function has returned, so they hold copies of the id and the
        // quantity; references would point at parameters that no longer exist.
        return {[=, this] {
                    inventory().adjustProductStock(productId, QStringLiteral("Entrada de inventario"), quantity,
                                                   {.movementType = InventoryMovementTypes::receipt,
                                                    .sourceType = InventorySourceTypes::inventoryEntry});
                },
                [=, this] {
                    inventory().adjustProductStock(productId, QStringLiteral("Ajuste de inventario"), -quantity,
                                                   {.movementType = InventoryMovementTypes::adjustmentOut,
                                                    .sourceType = InventorySourceTypes::manualAdjustment});
                },
                [=, this] {
                    inventory().setProductStockExact(productId, quantity, QStringLiteral("Fijar existencia exacta"));
                }};
    }
};

TEST_P(HandMoveTest, ProductsSoldByThePieceMoveInWholeUnits)
{
    const Product product = repositories.products().create(
        {.name = QStringLiteral("Clavo"), .salePriceCents = 100, .unit = QString::fromUtf8(GetParam().unit)});
    // Gives the removal something to take. With a quantity of 3 the stock goes from 10 to 13, back
    // to 10 and then to the count of 3, so no step needs negative stock.
    inventory().adjustProductStock(product.id, QStringLiteral("Inicial"), 10);
    // Counted after the initial stock, whose own audit row must not be mistaken for one of the
    // three moves.
    const qint64 rowsBefore = count(QStringLiteral("audit_logs WHERE entity_type = 'product_stock'"));
    for (const std::function<void()>& move : dialogMoves(product.id, GetParam().quantity)) {
        const double before = inventory().getProductQuantity(product.id);
        const QString error = errorOf(move);
        if (GetParam().refused) {
            // The text is taken from the shared rule and not copied here, so a change of wording
            // there does not break this test.
            EXPECT_EQ(error, SaleQuantityRule::fractionOfPieceMessage());
            EXPECT_EQ(inventory().getProductQuantity(product.id), before);
        } else {
            EXPECT_EQ(error, QString());
        }
    }
    // Three moves that each change the stock give three rows; if all are refused, the number stays
    // as it was.
    EXPECT_EQ(count(QStringLiteral("audit_logs WHERE entity_type = 'product_stock'")),
              rowsBefore + (GetParam().refused ? 0 : 3));
}

// The size of the fraction does not matter: 2.001 boxes are refused just as half a piece is. Kilos
// and litres take the same kind of quantity without complaint.
INSTANTIATE_TEST_SUITE_P(Units, HandMoveTest,
                         testing::Values(HandMoveCase {"HalfAPiece", "pieza", 0.5, true},
                                         HandMoveCase {"AThousandthOfABox", "caja", 2.001, true},
                                         HandMoveCase {"WholePieces", "pieza", 3, false},
                                         HandMoveCase {"KilosInFractions", "kg", 0.25, false},
                                         HandMoveCase {"LitresInFractions", "litro", 1.5, false}),
                         CaseName());

TEST_F(InventoryRepositoryTest, MovesTheSystemMakesKeepTheirFractions)
{
    // Sales, returns and top-up balances move what their documents say; the whole-unit rule is for hands.
    const Product soap = product();
    // The product is sold by the piece, yet 2.5 passes without the automatic flag; this reason
    // carries the number of a sale.
    inventory().adjustProductStock(soap.id, QStringLiteral("Venta V000001"), 2.5);
    // Here the caller states outright that the system makes the move, and half a piece is
    // accepted: 2.5 less 0.5 leaves 2.
    inventory().adjustProductStock(soap.id, QStringLiteral("Venta"), -0.5, {.automatic = true});
    EXPECT_DOUBLE_EQ(inventory().getProductQuantity(soap.id), 2.0);
}

TEST_F(InventoryRepositoryTest, RunAtomicallyUndoesEveryMove)
{
    const Product a = product(QStringLiteral("A"));
    const Product b = product(QStringLiteral("B"));
    // The first move would succeed alone. The second takes 1 from a stock of 0 and throws, and the
    // exception has to undo the first move and its audit row before it reaches the caller.
    EXPECT_THROW(inventory().runAtomically([&] {
        inventory().adjustProductStock(a.id, QStringLiteral("Entrada de inventario"), 4);
        inventory().adjustProductStock(b.id, QStringLiteral("Ajuste"), -1);
    }),
                 InsufficientInventoryException);
    EXPECT_EQ(inventory().getProductQuantity(a.id), 0.0);
    EXPECT_EQ(count(QStringLiteral("audit_logs WHERE entity_type = 'product_stock'")), 0);
    // The result of the callback is handed back to the caller.
    EXPECT_EQ(inventory().runAtomically([&] { return 7; }), 7);
}

TEST_F(InventoryRepositoryTest, SellableQuantityFollowsTheKindOfProduct)
{
    const Product service = product(QStringLiteral("Servicio"), QStringLiteral("service"));
    // No stock was ever entered for the service, so a million passes only because services are not
    // limited by stock.
    EXPECT_NO_THROW(inventory().ensureSellableQuantity(service, 1'000'000));

    const Product medicine = product(QStringLiteral("Paracetamol"));
    db.execute(QStringLiteral("INSERT INTO medicine_products (product_id) VALUES (?)"), {medicine.id});
    // One in the morning of the current day. A batch that expires today still counts, whatever the
    // hour of the test clock.
    const qint64 today = now.date().startOfDay().addSecs(3600).toSecsSinceEpoch();
    const qint64 yesterday = today - 86400;
    // Only A can be sold. B expired yesterday, C has not expired but is defective, and D is empty,
    // so of the 9 units in the table 3 are sellable.
    for (const auto& [lot, quantity, expires, defective] :
         std::vector<std::tuple<const char*, double, qint64, bool>> {{"A", 3, today, false},
                                                                     {"B", 2, yesterday, false},
                                                                     {"C", 4, today + 86400, true},
                                                                     {"D", 0, today, false}}) {
        db.execute(QStringLiteral("INSERT INTO medicine_batches (id, product_id, lot_number, expires_at, quantity,"
                                  " defective) VALUES (?, ?, ?, ?, ?, ?)"),
                   {QString::fromLatin1(lot), medicine.id, QString::fromLatin1(lot), expires, quantity, defective});
    }
    EXPECT_EQ(inventory().getSellableQuantity(medicine), 3.0);

    Product shared = product(QStringLiteral("Tornillo"));
    // Changed on this object and not in the database: the check goes by the mode of the product it
    // is handed. No family stock stands behind it, so the answer is 0.
    shared.inventoryMode = QStringLiteral("shared");
    EXPECT_EQ(inventory().getSellableQuantity(shared), 0.0);
    EXPECT_EQ(errorOf([&] { inventory().ensureSellableQuantity(shared, 1); }),
              QStringLiteral("Tornillo no tiene existencia. Registra una entrada de inventario."));
}

TEST_F(InventoryRepositoryTest, RefusesSellingMoreThanThereIs)
{
    Product soap = product();
    setStock(soap.id, 2.0);
    // A whole quantity is shown without decimals, while the 1.25 set further down appears with
    // three, as 1.250.
    EXPECT_EQ(errorOf([&] { inventory().ensureSellableQuantity(soap, 3); }),
              QStringLiteral("Sólo hay 2 pieza de Jabón disponibles."));
    // Half a millionth more than the 2 in stock still passes; the sale check has a small tolerance
    // too.
    EXPECT_NO_THROW(inventory().ensureSellableQuantity(soap, 2.0000005));
    setStock(soap.id, 1.25);
    EXPECT_EQ(errorOf([&] { inventory().ensureSellableQuantity(soap, 3); }),
              QStringLiteral("Sólo hay 1.250 pieza de Jabón disponibles."));
    // A negative stock is reported as having none, so the customer-facing text never shows -1.
    setStock(soap.id, -1);
    EXPECT_EQ(errorOf([&] { inventory().ensureSellableQuantity(soap, 3); }),
              QStringLiteral("Jabón no tiene existencia. Registra una entrada de inventario."));
    // The stock is still -1, yet the message is about the quantity, so a quantity of zero is
    // refused before the stock is looked at.
    EXPECT_EQ(errorOf([&] { inventory().ensureSellableQuantity(soap, 0); }),
              QStringLiteral("La cantidad debe ser mayor que cero."));
}

const QString invalidMove = QStringLiteral("El ajuste de inventario es inválido.");
// This concerns the size of one move. The similar text used in the cases below, without «por
// movimiento», concerns the stock that the move would leave.
const QString tooLargeMove = QStringLiteral("La cantidad máxima permitida por movimiento de inventario es 999,999.");

// The delta is applied twice, and both attempts must end with the same error, or with none.
struct BoundCase
{
    const char* name;
    double start;
    double delta;
    QString error; // empty: accepted
};

void PrintTo(const BoundCase& c, std::ostream* out)
{
    *out << c.name;
}

/** Every way stock moves by a delta: the product's own stock, a family's shared stock, a detailed receipt. */
enum class MovePath
{
    // The order of these values matters: boundCaseName uses each one as an index into its own list
    // of names.
    Product,
    Family,
    Detailed
};

class StockBoundsTest : public InventoryRepositoryTest,
                        public testing::WithParamInterface<std::tuple<BoundCase, MovePath>>
{
protected:
    // Reads back the stock that the path moves. A detailed receipt lands on the product's own
    // stock, so only the family path reads the shared one.
    double quantity(MovePath path, const QString& productId)
    {
        return path == MovePath::Family ? inventory().watchSharedFamilyBag(QStringLiteral("f-1"))
                                        : inventory().getProductQuantity(productId);
    }
};

TEST_P(StockBoundsTest, RefusesMovesThatAreNotFiniteOrLargerThanOneMove)
{
    const auto& [c, path] = GetParam();
    const Product soap = product();
    // The family and the product start from the same quantity, so one set of expectations serves
    // all three paths.
    db.execute(QStringLiteral("INSERT INTO families (id, name, inventory_mode) VALUES ('f-1', 'Jabones', 'shared')"));
    db.execute(QStringLiteral("INSERT INTO family_stock (id, family_id, quantity) VALUES ('b-1', 'f-1', ?)"),
               {c.start});
    setStock(soap.id, c.start);
    // The lambda names no return type, so the three calls must return the same one. errorOf
    // discards the value and keeps only the message.
    const auto move = [&] {
        switch (path) {
        case MovePath::Product:
            return inventory().adjustProductStock(soap.id, QStringLiteral("Ajuste"), c.delta);
        case MovePath::Family:
            return inventory().adjustFamilyStock(QStringLiteral("f-1"), QStringLiteral("Ajuste"), c.delta);
        case MovePath::Detailed:
            return inventory().addFamilyDetailedInventory({{soap.id, c.delta}});
        }
    };
    // Twice: a second move of a refused size must not reach an infinite stock either.
    EXPECT_EQ(errorOf(move), c.error);
    EXPECT_EQ(errorOf(move), c.error);
    if (c.error.isEmpty()) {
        // The accepted case starts at -999,999: the first move brings it to 0 and the second to
        // 999,999, exactly the largest stock allowed.
        EXPECT_EQ(quantity(path, soap.id), c.start + 2 * c.delta);
        return;
    }
    EXPECT_EQ(quantity(path, soap.id), c.start);
    EXPECT_EQ(count(QStringLiteral("audit_logs WHERE field_name = 'quantity'")), 0);
    // isAcceptedMove sees only the delta. Adding 1 to 999,999 is an acceptable move by size,
    // although the stock of 1,000,000 it would leave is refused, so that error has to give true
    // here.
    EXPECT_EQ(InventoryRepository::isAcceptedMove(c.delta), c.error != tooLargeMove && c.error != invalidMove);
}

// Joins both parameters, as in HugeButFiniteFamily, because GoogleTest needs a distinct name
// without spaces for each combination.
std::string boundCaseName(const testing::TestParamInfo<std::tuple<BoundCase, MovePath>>& row)
{
    static const char* const paths[] = {"Product", "Family", "Detailed"};
    return std::string(std::get<0>(row.param).name) + paths[int(std::get<1>(row.param))];
}

// The size is measured without its sign: taking 1,000,000 from 3,000,000 is refused although the
// stock would go down. NaN gets the text for an invalid move, since it cannot be compared with a
// limit.
INSTANTIATE_TEST_SUITE_P(Moves, StockBoundsTest,
                         testing::Combine(testing::Values(BoundCase {"OneMoveAtTheLimit", -999'999, 999'999, {}},
                                                          BoundCase {"ToAStockPastTheLargest", 999'999, 1,
                                                                     QStringLiteral("La cantidad máxima permitida es "
                                                                                    "999,999.")},
                                                          BoundCase {"JustAboveTheLimit", 0, 999'999.5, tooLargeMove},
                                                          BoundCase {"HugeButFinite", 0, 1e308, tooLargeMove},
                                                          BoundCase {"HugeRemoval", 3e6, -1e6, tooLargeMove},
                                                          BoundCase {"NotANumber", 0,
                                                                     std::numeric_limits<double>::quiet_NaN(),
                                                                     invalidMove}),
                                          testing::Values(MovePath::Product, MovePath::Family, MovePath::Detailed)),
                         boundCaseName);

TEST_F(InventoryRepositoryTest, AStockThatIsNoLongerFiniteRefusesEveryMove)
{
    const Product soap = product();
    // Written straight to the table, because a move could not bring the stock here.
    setStock(soap.id, std::numeric_limits<double>::infinity());
    // The delta of 1 is fine by itself; the refusal comes from the stock it would be added to,
    // because infinity plus 1 is still infinity.
    EXPECT_EQ(errorOf([&] { inventory().adjustProductStock(soap.id, QStringLiteral("Entrada de inventario"), 1); }),
              invalidMove);
    EXPECT_EQ(count(QStringLiteral("audit_logs WHERE field_name = 'quantity'")), 0);
    // A count is how the owner repairs it.
    inventory().setProductStockExact(soap.id, 4, QStringLiteral("Conteo"));
    // The count replaces the stored quantity instead of adding to it, so the infinite value does
    // not carry over into the result.
    EXPECT_EQ(inventory().getProductQuantity(soap.id), 4.0);
}

} // namespace
} // namespace korvel::test
