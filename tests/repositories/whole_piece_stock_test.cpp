// Stock counted in pieces never takes a fraction when goods change place or unit: a merge of a product sold
// in bulk into one sold by the piece, a product's own stock joining a shared stock of pieces, and a switch of
// a product (alone, or the last member of its family sold in bulk) to "pieza". Each is refused naming the
// stock to set whole first, and nothing is written.
#include "core/sales/sale_mode_unit_rule.h"
#include "product_test_fixture.h"
#include "repositories/family_repository.h"
#include "repositories/inventory_repository.h"
#include "support/case_name.h"

namespace korvel::test {
namespace {

class WholePieceStockTest : public ProductTest
{
protected:
    InventoryRepository& inventory() { return repositories.inventory(); }

    Product make(const QString& name, const QString& unit, double stock,
                 const std::optional<QString>& familyId = std::nullopt)
    {
        const Product product
            = products().create({.name = name, .salePriceCents = 1000, .unit = unit, .familyId = familyId});
        if (stock != 0)
            inventory().setProductStockExact(product.id, stock, QStringLiteral("Conteo"));
        return reread(product);
    }

    Family sharedFamily(const QString& name)
    {
        return repositories.families().create({.name = name, .inventoryMode = QStringLiteral("shared")});
    }

    void setPool(const Family& family, double quantity)
    {
        inventory().setFamilyStockExact(family.id, quantity, QStringLiteral("Conteo"));
    }

    /** Runs @p write and answers the message of the EntryBoundError it throws; empty when it throws none. */
    template <typename Write> QString refusalOf(Write&& write)
    {
        try {
            write();
        } catch (const EntryBoundError& error) {
            return error.message();
        }
        return {};
    }

    ProductEdit toPieces(const Product& product)
    {
        ProductEdit edit = unchanged(product);
        edit.unit = QStringLiteral("pieza");
        return edit;
    }

    qint64 auditRows() { return count(QStringLiteral("audit_logs")); }
};

TEST_F(WholePieceStockTest, AMergeThatWouldLeaveAFractionOfAPieceIsRefused)
{
    const Product loose = make(QStringLiteral("Jabón suelto"), QStringLiteral("kg"), 2.5);
    const Product bar = make(QStringLiteral("Jabón de barra"), QStringLiteral("pieza"), 10);
    products().addCode(loose.id, QStringLiteral("750100"), QStringLiteral("upc_primary"));
    const qint64 rows = auditRows();

    EXPECT_EQ(refusalOf([&] { products().mergeProductIntoExisting(loose, bar); }),
              InventoryRepository::wholeStockFirstMessage(QStringLiteral("«Jabón suelto»"), 2.5,
                                                          QStringLiteral("«Jabón de barra» se vende por pieza.")));
    EXPECT_EQ(inventory().getProductQuantity(bar.id), 10);
    EXPECT_EQ(inventory().getProductQuantity(loose.id), 2.5);
    EXPECT_FALSE(reread(loose).archived);
    EXPECT_EQ(products().findByCode(QStringLiteral("750100"))->id, loose.id) << "its code stays with it";
    EXPECT_EQ(auditRows(), rows);

    // Two whole kilos counted as two bars: the merge goes through.
    inventory().setProductStockExact(loose.id, 2, QStringLiteral("Conteo"));
    products().mergeProductIntoExisting(reread(loose), bar);
    EXPECT_EQ(inventory().getProductQuantity(bar.id), 12);
}

// Once "la existencia de el inventario compartido de «Quesos»".
TEST_F(WholePieceStockTest, TheStockToSetWholeIsNamedInPlainSpanish)
{
    const QString why = QStringLiteral("se cuenta por pieza.");
    EXPECT_EQ(InventoryRepository::wholeStockFirstMessage(QStringLiteral("el inventario compartido de «Quesos»"), 12.5,
                                                          why),
              QStringLiteral("Primero deja en un número entero la existencia del inventario compartido de «Quesos» "
                             "(12.5): se cuenta por pieza."));
    EXPECT_EQ(InventoryRepository::wholeStockFirstMessage(QStringLiteral("«Queso Oaxaca»"), 2.5, why),
              QStringLiteral("Primero deja en un número entero la existencia de «Queso Oaxaca» (2.5): se cuenta por "
                             "pieza."));
}

TEST_F(WholePieceStockTest, AMergeIntoASharedStockOfPiecesIsHeldToWholePieces)
{
    const Family cheeses = sharedFamily(QStringLiteral("Quesos"));
    const Product panela = make(QStringLiteral("Queso panela"), QStringLiteral("pieza"), 0, cheeses.id);
    setPool(cheeses, 12);
    const Product loose = make(QStringLiteral("Queso suelto"), QStringLiteral("kg"), 0.5);

    EXPECT_EQ(refusalOf([&] { products().mergeProductIntoExisting(loose, panela); }),
              InventoryRepository::wholeStockFirstMessage(
                  QStringLiteral("«Queso suelto»"), 0.5,
                  QStringLiteral("el inventario compartido de «Quesos» se cuenta por pieza.")));
    EXPECT_EQ(inventory().watchSharedFamilyBag(cheeses.id), 12);
    EXPECT_FALSE(reread(loose).archived);
}

// Stock written before pieces were counted whole (an old file, an old version): joining a pool of pieces with it
// would make the whole pool unsellable in part.
TEST_F(WholePieceStockTest, JoiningASharedStockOfPiecesWithAFractionIsRefused)
{
    const Family cheeses = sharedFamily(QStringLiteral("Quesos"));
    make(QStringLiteral("Queso panela"), QStringLiteral("pieza"), 0, cheeses.id);
    setPool(cheeses, 12);
    const Product oaxaca = make(QStringLiteral("Queso Oaxaca"), QStringLiteral("pieza"), 0);
    db.execute(QStringLiteral("UPDATE product_stock SET quantity = 2.5 WHERE product_id = ?"), {oaxaca.id});
    ProductEdit joins = unchanged(oaxaca);
    joins.familyId = cheeses.id;
    const qint64 rows = auditRows();

    EXPECT_EQ(refusalOf([&] { products().update(oaxaca, joins); }),
              InventoryRepository::wholeStockFirstMessage(
                  QStringLiteral("«Queso Oaxaca»"), 2.5,
                  QStringLiteral("el inventario compartido de «Quesos» se cuenta por pieza.")));
    EXPECT_EQ(reread(oaxaca).familyId, std::nullopt);
    EXPECT_EQ(inventory().getProductQuantity(oaxaca.id), 2.5);
    EXPECT_EQ(inventory().watchSharedFamilyBag(cheeses.id), 12);
    EXPECT_EQ(auditRows(), rows);
}

struct UnitSwitchCase
{
    std::string name;
    /** The product's own stock, sold by the kilo. */
    double own;
    /** With a shared family: its pool, and whether another member is sold by the kilo. */
    std::optional<double> pool;
    bool bulkPartner = false;
    /** The stock the refusal names, with what it holds; nothing when the switch goes through. */
    std::optional<std::pair<QString, double>> named;
};

class UnitSwitchToPieces : public WholePieceStockTest, public ::testing::WithParamInterface<UnitSwitchCase>
{
};

TEST_P(UnitSwitchToPieces, IsRefusedWhileTheStockItSellsFromHoldsAFraction)
{
    const UnitSwitchCase& row = GetParam();
    std::optional<Family> cheeses;
    if (row.pool) {
        cheeses = sharedFamily(QStringLiteral("Quesos"));
        make(QStringLiteral("Queso panela"), QStringLiteral("pieza"), 0, cheeses->id);
        if (row.bulkPartner)
            make(QStringLiteral("Queso añejo"), QStringLiteral("kg"), 0, cheeses->id);
    }
    const Product fresh = make(QStringLiteral("Queso fresco"), QStringLiteral("kg"), cheeses ? 0 : row.own,
                               cheeses ? std::optional(cheeses->id) : std::nullopt);
    if (row.pool)
        setPool(*cheeses, *row.pool);
    const qint64 rows = auditRows();

    const QString refusal = refusalOf([&] { products().update(fresh, toPieces(fresh)); });
    if (!row.named) {
        EXPECT_EQ(refusal, QString());
        EXPECT_EQ(reread(fresh).unit, QStringLiteral("pieza"));
        return;
    }
    EXPECT_EQ(refusal, InventoryRepository::wholeStockFirstMessage(row.named->first, row.named->second,
                                                                   QStringLiteral("«Queso fresco» se venderá por pieza.")));
    EXPECT_EQ(reread(fresh).unit, QStringLiteral("kg"));
    EXPECT_EQ(auditRows(), rows);
}

INSTANTIATE_TEST_SUITE_P(
    ProductForm, UnitSwitchToPieces,
    ::testing::Values(
        UnitSwitchCase {"OwnStockOfTwoAndAHalfKilos", 2.5, {}, false, {{QStringLiteral("«Queso fresco»"), 2.5}}},
        UnitSwitchCase {"OwnStockOfThreeKilos", 3, {}, false, {}},
        UnitSwitchCase {"NearWholeOwnStock", 3.0000001, {}, false, {}},
        UnitSwitchCase {"LastMemberSoldInBulkOfAPoolOfTwelveAndAHalf",
                        0,
                        12.5,
                        false,
                        {{QStringLiteral("el inventario compartido de «Quesos»"), 12.5}}},
        UnitSwitchCase {"AnotherMemberStillSoldInBulk", 0, 12.5, true, {}},
        UnitSwitchCase {"WholePool", 0, 12, false, {}}),
    CaseName());

// A unit change refused for the stock reaches the form as a refusal of the unit, not of the save.
TEST_F(WholePieceStockTest, TheStockRefusalOfAUnitChangeIsARefusalOfTheUnit)
{
    const Product fresh = make(QStringLiteral("Queso Oaxaca"), QStringLiteral("kg"), 2.5);
    EXPECT_THROW(products().update(fresh, toPieces(fresh)), UnitChangeRefusal);
}

enum class Leaving
{
    Archived,
    MergedAway,
    MovedOutOfTheFamily,
};

struct LeavingCase
{
    std::string name;
    Leaving road;
    double pool;
    bool refused;
};

class LastBulkMemberLeaves : public WholePieceStockTest, public ::testing::WithParamInterface<LeavingCase>
{
};

// The last member sold by the kilo leaving a shared stock turns it into a stock of pieces: while it holds a
// fraction, the member stays, whichever road takes it out.
TEST_P(LastBulkMemberLeaves, IsRefusedWhileTheSharedStockHoldsAFraction)
{
    const LeavingCase& row = GetParam();
    const Family cheeses = sharedFamily(QStringLiteral("Quesos"));
    const Product panela = make(QStringLiteral("Queso panela"), QStringLiteral("pieza"), 0, cheeses.id);
    const Product fresh = make(QStringLiteral("Queso fresco"), QStringLiteral("kg"), 0, cheeses.id);
    setPool(cheeses, row.pool);
    const qint64 rows = auditRows();

    const QString refusal = refusalOf([&] {
        switch (row.road) {
        case Leaving::Archived:
            products().archive(fresh, QStringLiteral("Ya no se vende"));
            break;
        case Leaving::MergedAway:
            products().mergeProductIntoExisting(fresh, panela);
            break;
        case Leaving::MovedOutOfTheFamily: {
            ProductEdit out = unchanged(fresh);
            out.familyId = std::optional<QString>();
            products().update(fresh, out);
            break;
        }
        }
    });
    if (!row.refused) {
        EXPECT_EQ(refusal, QString());
        return;
    }
    EXPECT_EQ(refusal, InventoryRepository::wholeStockFirstMessage(
                           QStringLiteral("el inventario compartido de «Quesos»"), row.pool,
                           QStringLiteral("sin «Queso fresco» los productos que quedan se venden por pieza.")));
    const Product kept = reread(fresh);
    EXPECT_FALSE(kept.archived);
    EXPECT_EQ(kept.familyId, cheeses.id);
    EXPECT_EQ(inventory().watchSharedFamilyBag(cheeses.id), row.pool);
    EXPECT_EQ(auditRows(), rows);
}

INSTANTIATE_TEST_SUITE_P(
    SharedStock, LastBulkMemberLeaves,
    ::testing::Values(LeavingCase {"Archived", Leaving::Archived, 12.5, true},
                      LeavingCase {"MergedAway", Leaving::MergedAway, 12.5, true},
                      LeavingCase {"MovedOutOfTheFamily", Leaving::MovedOutOfTheFamily, 12.5, true},
                      LeavingCase {"ArchivedFromAWholeStock", Leaving::Archived, 12, false},
                      LeavingCase {"MovedOutOfAWholeStock", Leaving::MovedOutOfTheFamily, 12, false}),
    CaseName());

} // namespace
} // namespace korvel::test
