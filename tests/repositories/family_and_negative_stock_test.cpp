/*
 * Checks the inventory repository against a test database: receiving stock for several family
 * members at once, reading a family's quantity by its mode, storing a counted stock, and listing
 * and resetting negative stock. Tests place families, stock levels and medicine marks with SQL,
 * act through the repository, then compare both the quantities and the audit rows. The counting
 * cases run as a parameterized suite on a fixture derived from the common one.
 */
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/family_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repository_test_fixture.h"
#include "support/case_name.h"

#include <limits>

namespace korvel::test {
namespace {

class FamilyAndNegativeStockTest : public RepositoryTest
{
protected:
    // The audit rows are expected to carry this user id, so it has to be set before a test writes
    // anything.
    FamilyAndNegativeStockTest() { repositories.setActing({QStringLiteral("u-1"), QStringLiteral("KV-TEST")}); }

    InventoryRepository& inventory() { return repositories.inventory(); }

    // Inserts the family by SQL instead of through the repository; a test that needs a
    // family_stock row adds it itself with setBag().
    Family family(const QString& id, const QString& mode, const QString& name = QStringLiteral("Refrescos"))
    {
        db.execute(QStringLiteral("INSERT INTO families (id, name, inventory_mode) VALUES (?, ?, ?)"),
                   {id, name, mode});
        return *repositories.families().getById(id);
    }

    Product product(const QString& name, const std::optional<QString>& familyId = {})
    {
        return repositories.products().create(
            {.name = name, .salePriceCents = 1000, .unit = QStringLiteral("pieza"), .familyId = familyId});
    }

    // An UPDATE changes nothing when the product has no stock row, so call this after product()
    // and not after deleting that row.
    void setStock(const QString& productId, double quantity)
    {
        db.execute(QStringLiteral("UPDATE product_stock SET quantity = ? WHERE product_id = ?"), {quantity, productId});
    }
    // The row id is built from the family id, so call this once per family.
    void setBag(const QString& familyId, double quantity)
    {
        db.execute(QStringLiteral("INSERT INTO family_stock (id, family_id, quantity) VALUES (?, ?, ?)"),
                   {QString(QStringLiteral("bag-") + familyId), familyId, quantity});
    }

    // Ordering by rowid gives the rows in the order they were written, which lets the tests check
    // them by position.
    std::vector<AuditLog> stockRows()
    {
        return db.select<AuditLogsTable>(
            QStringLiteral("SELECT * FROM audit_logs WHERE field_name = 'quantity' ORDER BY rowid"));
    }

    // Returns the message of a thrown KorvelError, or an empty string when the action ends
    // normally, so an empty result means accepted. Other exception types pass through and fail the
    // test.
    QString errorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const KorvelError& error) {
            return error.message();
        }
        return {};
    }
};

TEST_F(FamilyAndNegativeStockTest, DetailedReceiptAddsEachMemberInOrderInOneTransaction)
{
    family(QStringLiteral("f-1"), QStringLiteral("detailed"));
    const Product a = product(QStringLiteral("A"), QStringLiteral("f-1"));
    const Product b = product(QStringLiteral("B"), QStringLiteral("f-1"));
    const Product c = product(QStringLiteral("C"), QStringLiteral("f-1"));
    // Without a stock row, C must be received as if it held 0, and the receipt has to create the
    // row.
    db.execute(QStringLiteral("DELETE FROM product_stock WHERE product_id = ?"), {c.id});
    setStock(a.id, 1);

    // B receives 0 and must leave no audit row, so the three entries give two rows: A goes 1 + 2 =
    // 3 and C goes 0 + 4 = 4, in the order of the list.
    inventory().addFamilyDetailedInventory({{a.id, 2}, {b.id, 0}, {c.id, 4}});
    EXPECT_EQ(inventory().getProductQuantity(a.id), 3.0);
    EXPECT_EQ(inventory().getProductQuantity(b.id), 0.0);
    EXPECT_EQ(inventory().getProductQuantity(c.id), 4.0);
    const std::vector<AuditLog> rows = stockRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].entityId, a.id);
    EXPECT_EQ(rows[0].oldValue, QStringLiteral("1.0"));
    EXPECT_EQ(rows[0].newValue, QStringLiteral("3.0"));
    EXPECT_EQ(rows[1].entityId, c.id);
    EXPECT_EQ(rows[1].oldValue, QStringLiteral("0.0"));
    for (const AuditLog& row : rows) {
        EXPECT_EQ(row.reason, QStringLiteral("Entrada de inventario por familia"));
        EXPECT_EQ(row.movementType, QStringLiteral("receipt"));
        EXPECT_EQ(row.sourceType, QStringLiteral("inventory_entry"));
        EXPECT_EQ(row.relatedProductId, row.entityId);
        EXPECT_EQ(row.unitSnapshot, std::nullopt);
        EXPECT_EQ(row.userId, QStringLiteral("u-1"));
    }

    // Neither a fraction of a piece nor a lot-controlled medicine anywhere in the batch stores any entry.
    EXPECT_EQ(errorOf([&] {
                  // The entry for A is valid and comes first. If it were stored before B's half
                  // piece is refused, A would read 8 instead of 3.
                  inventory().addFamilyDetailedInventory({{a.id, 5}, {b.id, 0.5}});
              }),
              SaleQuantityRule::fractionOfPieceMessage());
    EXPECT_EQ(inventory().getProductQuantity(a.id), 3.0);
    // A row in medicine_products is what makes C count as controlled by lots.
    db.execute(QStringLiteral("INSERT INTO medicine_products (product_id) VALUES (?)"), {c.id});
    EXPECT_EQ(errorOf([&] {
                  inventory().addFamilyDetailedInventory({{a.id, 5}, {c.id, 1}});
              }),
              QStringLiteral("Este producto se controla por lotes desde Medicamentos."));
    EXPECT_EQ(inventory().getProductQuantity(a.id), 3.0);
    // Still the two rows of the first receipt: the refused batches left no audit trail either.
    EXPECT_EQ(stockRows().size(), 2u);
}

TEST_F(FamilyAndNegativeStockTest, FamilyQuantityAndMembersFollowTheMode)
{
    // The stored mode is individual, so this family's quantity comes from its members and not from
    // a bag.
    const Family detailed = family(QStringLiteral("f-1"), QStringLiteral("individual"));
    const Product a = product(QStringLiteral("beta"), QStringLiteral("f-1"));
    const Product b = product(QStringLiteral("Archivado"), QStringLiteral("f-1"));
    const Product c = product(QStringLiteral("Alfa"), QStringLiteral("f-1"));
    setStock(a.id, 3);
    setStock(b.id, 10);
    repositories.products().archive(*repositories.products().getById(b.id), std::nullopt);
    // A member without a stock row must still be listed, with quantity 0.
    db.execute(QStringLiteral("DELETE FROM product_stock WHERE product_id = ?"), {c.id});
    // beta gives 3 and Alfa, without a row, gives 0; the 10 of the archived member is left out.
    EXPECT_EQ(inventory().watchFamilyQuantity(detailed), 3.0);

    const std::vector<ProductWithStock> members = inventory().watchFamilyMembers(QStringLiteral("f-1"));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].product.name, QStringLiteral("Alfa")); // capitals first, byte order
    EXPECT_EQ(members[0].quantity, 0.0);
    EXPECT_EQ(members[1].product.name, QStringLiteral("beta"));
    EXPECT_EQ(members[1].quantity, 3.0);

    const Family shared = family(QStringLiteral("f-2"), QStringLiteral("shared"), QStringLiteral("Bolsa"));
    // A shared family without a family_stock row reads as 0 rather than failing.
    EXPECT_EQ(inventory().watchFamilyQuantity(shared), 0.0);
    setBag(QStringLiteral("f-2"), 2.5);
    EXPECT_EQ(inventory().watchFamilyQuantity(shared), 2.5);

    // All families at once read the same, each by its stored mode; a family without members has 0.
    family(QStringLiteral("f-3"), QStringLiteral("individual"));
    // The result is keyed by family id, which matters here because f-1 and f-3 have the same name.
    EXPECT_EQ(inventory().watchFamilyQuantities(),
              (QHash<QString, double> {{QStringLiteral("f-1"), 3.0}, {QStringLiteral("f-2"), 2.5},
                                       {QStringLiteral("f-3"), 0.0}}));
}

// One stock count: the state before it, the value counted and the outcome expected.
struct ExactCase
{
    const char* name;
    std::optional<double> start; // nothing: no stock row
    // Passed to setProductStockExact() and, when accepted, also the stock expected afterwards.
    double quantity;
    bool medicine;
    QString error; // empty: accepted
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExactCase. Failures then show the case name instead of a dump of the object.
void PrintTo(const ExactCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExactStockTest : public FamilyAndNegativeStockTest, public testing::WithParamInterface<ExactCase>
{
};

// Runs one count on an inactive product. A refusal must leave stock, audit log and active flag as
// they were; an accepted count must store the exact value, write one audit row and set the flag by
// the new quantity.
TEST_P(ExactStockTest, SetsTheCountedStock)
{
    const ExactCase& c = GetParam();
    const Product soap = product(QStringLiteral("Jabón"));
    // The product starts inactive so that the flag read at the end shows whether the count
    // switched it on.
    db.execute(QStringLiteral("UPDATE products SET active = 0 WHERE id = ?"), {soap.id});
    // product() leaves a stock row behind, so the case without a start has to delete it; the soap
    // is the only product in the test.
    if (c.start)
        setStock(soap.id, *c.start);
    else
        db.execute(QStringLiteral("DELETE FROM product_stock"));
    if (c.medicine)
        db.execute(QStringLiteral("INSERT INTO medicine_products (product_id) VALUES (?)"), {soap.id});

    const QString error
        = errorOf([&] { inventory().setProductStockExact(soap.id, c.quantity, QStringLiteral("Conteo")); });
    EXPECT_EQ(error, c.error);
    const bool active = repositories.products().getById(soap.id)->active;
    // Refused cases end here, since the checks below expect an audit row.
    if (!c.error.isEmpty()) {
        EXPECT_EQ(inventory().getProductQuantity(soap.id), c.start.value_or(0.0));
        EXPECT_TRUE(stockRows().empty());
        EXPECT_FALSE(active);
        return;
    }
    EXPECT_EQ(inventory().getProductQuantity(soap.id), c.quantity);
    const std::vector<AuditLog> rows = stockRows();
    ASSERT_EQ(rows.size(), 1u);
    // Quantities are logged with one decimal, so 10 becomes "10.0", and a missing row is logged as
    // "0.0".
    EXPECT_EQ(rows[0].oldValue, QString::number(c.start.value_or(0.0), 'f', 1));
    // A count below the stock takes stock out, so the kardex lists it among the removals.
    EXPECT_EQ(rows[0].movementType,
              c.quantity < c.start.value_or(0.0) ? QStringLiteral("adjustment_out") : QStringLiteral("adjustment_in"));
    EXPECT_EQ(rows[0].reason, QStringLiteral("Conteo"));
    EXPECT_EQ(rows[0].relatedProductId, std::nullopt);
    EXPECT_EQ(rows[0].sourceType, std::nullopt);
    // A count of 5 makes the product active; a count of 0 is accepted but leaves it inactive.
    EXPECT_EQ(active, c.quantity > 0);
}

const QString invalidQuantity = QStringLiteral("La cantidad de inventario es inválida.");

// The limit is inclusive: 999,999 is stored, while 2,000,000 is refused with its own message. Zero
// is a valid count, whereas -1 and infinity share the invalid quantity message.
INSTANTIATE_TEST_SUITE_P(
    Counts, ExactStockTest,
    testing::Values(ExactCase {"NoRowToFive", std::nullopt, 5, false, {}},
                    ExactCase {"TenDownToFour", 10, 4, false, {}}, ExactCase {"ZeroAccepted", 3, 0, false, {}},
                    ExactCase {"MinusOneRefused", 3, -1, false, invalidQuantity},
                    ExactCase {"InfinityRefused", 3, std::numeric_limits<double>::infinity(), false, invalidQuantity},
                    ExactCase {"ACountAtTheLargest", 3, 999'999, false, {}},
                    ExactCase {"ACountPastTheLargest", 3, 2'000'000, false,
                               QStringLiteral("La cantidad máxima permitida es 999,999.")},
                    ExactCase {"LotMinuscontrolledMedicineRefused", 3, 5, true,
                               QStringLiteral("Este producto se controla por lotes desde Medicamentos.")}),
    CaseName());

TEST_F(FamilyAndNegativeStockTest, ListsAndResetsOnlyStockBelowTheTolerance)
{
    const Product tiny = product(QStringLiteral("casi cero"));
    const Product beta = product(QStringLiteral("beta"));
    const Product alfa = product(QStringLiteral("alfa"));
    // The tolerance lies between these two values: -0.0000005 is treated as zero and not listed,
    // while -0.000002 counts as negative.
    setStock(tiny.id, -0.0000005);
    setStock(beta.id, -0.000002);
    setStock(alfa.id, -3);
    family(QStringLiteral("f-1"), QStringLiteral("individual"), QStringLiteral("Alfa"));
    family(QStringLiteral("f-2"), QStringLiteral("shared"), QStringLiteral("Zeta"));
    // This family's mode is individual, yet its negative bag is expected in the list. The archived
    // f-2 is expected there too.
    setBag(QStringLiteral("f-1"), -1.25);
    setBag(QStringLiteral("f-2"), -4);
    db.execute(QStringLiteral("UPDATE families SET archived = 1 WHERE id = 'f-2'"));

    const std::vector<NegativeStockItem> items = inventory().watchNegativeStock();
    ASSERT_EQ(items.size(), 4u);
    // Names sort without regard to case. The product alfa and the family Alfa tie, so the checks
    // accept them in either order.
    EXPECT_EQ(items[0].name.toLower(), QStringLiteral("alfa"));
    EXPECT_EQ(items[1].name.toLower(), QStringLiteral("alfa"));
    EXPECT_EQ(items[2].name, QStringLiteral("beta"));
    EXPECT_EQ(items[2].internalCode, beta.internalCode);
    EXPECT_EQ(items[2].unit, QStringLiteral("pieza"));
    EXPECT_FALSE(items[2].isSharedFamily);
    EXPECT_EQ(items[3].name, QStringLiteral("Zeta"));
    EXPECT_TRUE(items[3].isSharedFamily);
    EXPECT_TRUE(items[3].archived);
    EXPECT_EQ(items[3].internalCode, std::nullopt);

    // Lifting beta to 0 by hand leaves three of the four items negative: alfa and the two bags.
    // The reset must return 3 and write no row for beta.
    db.execute(QStringLiteral("UPDATE product_stock SET quantity = 0 WHERE product_id = ?"), {beta.id});
    EXPECT_EQ(inventory().resetNegativeStockToZero(), 3);
    EXPECT_TRUE(inventory().watchNegativeStock().empty());
    // The reset uses the same tolerance as the list, so the tiny negative stays exactly as it was.
    EXPECT_EQ(inventory().getProductQuantity(tiny.id), -0.0000005);
    const std::vector<AuditLog> rows = stockRows();
    ASSERT_EQ(rows.size(), 3u);
    // The product's row is written before those of the bags. Only the product has a unit and a
    // related product to record.
    EXPECT_EQ(rows[0].entityType, QStringLiteral("product_stock"));
    EXPECT_EQ(rows[0].oldValue, QStringLiteral("-3.0"));
    EXPECT_EQ(rows[0].unitSnapshot, QStringLiteral("pieza"));
    EXPECT_EQ(rows[0].relatedProductId, alfa.id);
    EXPECT_EQ(rows[1].entityType, QStringLiteral("family_stock"));
    EXPECT_EQ(rows[1].relatedProductId, std::nullopt);
    for (const AuditLog& row : rows) {
        EXPECT_EQ(row.newValue, QStringLiteral("0.0"));
        EXPECT_EQ(row.movementType, QStringLiteral("adjustment_in"));
        EXPECT_EQ(row.sourceType, QStringLiteral("manual_adjustment"));
        EXPECT_EQ(row.reason, QStringLiteral("Restablecimiento de inventario negativo de Korvel Holvane"));
    }
}

} // namespace
} // namespace korvel::test
