/*
 * Tests the selection rules behind the produce wholesale screen on plain values, without widgets
 * or a database. The steps follow the order in which the data narrows: categories and overrides
 * give the produce categories, these give the listed products, and the ticks on that list give the
 * products to write. Results are compared as lists of ids, so their order is checked too, except
 * for the set of ticks.
 */
#include "modules/pricing/application/produce_wholesale_selection.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace korvel::test {

namespace {

Category category(const QString& id, const QString& name, bool archived = false)
{
    Category row;
    row.id = id;
    row.name = name;
    row.archived = archived;
    return row;
}

// The id doubles as the name, so in tests that set no other name the expected alphabetical order
// can be read from the ids.
Product product(const QString& id, std::optional<QString> categoryId, std::optional<qint64> wholesale)
{
    Product row {};
    row.id = id;
    row.name = id;
    row.categoryId = std::move(categoryId);
    row.wholesalePriceCents = wholesale;
    row.archived = false;
    return row;
}

// Keeps the order of the rows, which lets one comparison check both content and sorting.
QStringList idsOf(const auto& rows)
{
    QStringList ids;
    for (const auto& row : rows)
        ids << row.id;
    return ids;
}

// "Frutas" counts by its name, "Verduras" is taken out by its override and "Bebidas" brought in by
// one. "Frutas y verduras" has no override and its name alone doesn't qualify it. "Chiles" is
// archived. The two that remain keep the order of the input.
TEST(ProduceWholesaleSelectionTest, TheOverrideDecidesOverTheNameAndArchivedCategoriesNeverCount)
{
    const std::vector<Category> categories {
        category(QStringLiteral("c-frutas"), QStringLiteral("Frutas")),
        category(QStringLiteral("c-verduras"), QStringLiteral("Verduras")),
        category(QStringLiteral("c-bebidas"), QStringLiteral("Bebidas")),
        category(QStringLiteral("c-mixto"), QStringLiteral("Frutas y verduras")),
        category(QStringLiteral("c-chiles"), QStringLiteral("Chiles"), true),
    };
    const QMap<QString, QString> overrides {{QStringLiteral("c-verduras"), QStringLiteral("grocery")},
                                            {QStringLiteral("c-bebidas"), QStringLiteral("produce")}};
    EXPECT_EQ(idsOf(ProduceWholesaleSelection::produceCategories(categories, overrides)),
              (QStringList {QStringLiteral("c-frutas"), QStringLiteral("c-bebidas")}));
}

// Follows six products through listing, first ticks and write. Refresco belongs to a category
// outside produce and suelto to none, so neither is listed. Pera (0) and papa (no price) are
// listed but can't be applied.
TEST(ProduceWholesaleSelectionTest, OnlyProductsWithAWholesalePriceAreTickedAndApplied)
{
    const std::vector<Category> produce {category(QStringLiteral("c-1"), QStringLiteral("Frutas")),
                                         category(QStringLiteral("c-2"), QStringLiteral("Verduras"))};
    const std::vector<Product> products {
        product(QStringLiteral("manzana"), QStringLiteral("c-1"), 2500),
        product(QStringLiteral("pera"), QStringLiteral("c-1"), 0),
        product(QStringLiteral("papa"), QStringLiteral("c-2"), std::nullopt),
        product(QStringLiteral("jitomate"), QStringLiteral("c-2"), 1800),
        product(QStringLiteral("refresco"), QStringLiteral("c-9"), 900),
        product(QStringLiteral("suelto"), std::nullopt, 900),
    };
    const std::vector<Product> listed = ProduceWholesaleSelection::listed(products, produce, std::nullopt);
    EXPECT_EQ(idsOf(listed),
              (QStringList {QStringLiteral("jitomate"), QStringLiteral("manzana"), QStringLiteral("papa"),
                            QStringLiteral("pera")}));
    // Passing a category id narrows the list to it; without one, as above, the products of both
    // produce categories come together.
    EXPECT_EQ(idsOf(ProduceWholesaleSelection::listed(products, produce, QStringLiteral("c-2"))),
              (QStringList {QStringLiteral("jitomate"), QStringLiteral("papa")}));

    // No set of ticks means that the user hasn't chosen yet, and every listed product with a
    // wholesale price starts ticked. That differs from an empty set, which stands for a choice of
    // nothing and applies to nothing, as the last check shows.
    const QSet<QString> initial = ProduceWholesaleSelection::shown(std::nullopt, listed);
    EXPECT_EQ(initial, (QSet<QString> {QStringLiteral("manzana"), QStringLiteral("jitomate")}));
    // A tick on a product without a wholesale price never reaches the write.
    const QSet<QString> ticked {QStringLiteral("pera"), QStringLiteral("jitomate")};
    EXPECT_EQ(idsOf(ProduceWholesaleSelection::toApply(listed, ticked)), (QStringList {QStringLiteral("jitomate")}));
    EXPECT_TRUE(ProduceWholesaleSelection::toApply(listed, {}).empty());
}

// A byte order put "Rábano" after "Repollo" and lowercase names after every capital; the variant is part
// of the name that is sorted and shown, so the several "Chile" stand apart.
TEST(ProduceWholesaleSelectionTest, ListsByDisplayNameInSpanishOrder)
{
    const std::vector<Category> produce {category(QStringLiteral("c-1"), QStringLiteral("Verduras"))};
    // All rows share one category and one wholesale price, so that name and variant alone can
    // decide the order.
    const auto named = [](const QString& id, const QString& name, std::optional<QString> variant = std::nullopt) {
        Product row = product(id, QStringLiteral("c-1"), 1000);
        row.name = name;
        row.variant = std::move(variant);
        return row;
    };
    const std::vector<Product> products {
        named(QStringLiteral("repollo"), QStringLiteral("Repollo")),
        named(QStringLiteral("rabano"), QStringLiteral("Rábano")),
        named(QStringLiteral("nopal"), QStringLiteral("nopal")),
        named(QStringLiteral("name"), QStringLiteral("Ñame")),
        named(QStringLiteral("serrano"), QStringLiteral("Chile"), QStringLiteral("serrano")),
        named(QStringLiteral("habanero"), QStringLiteral("Chile"), QStringLiteral("habanero")),
        named(QStringLiteral("cebolla"), QStringLiteral("Cebolla")),
        named(QStringLiteral("ocra"), QStringLiteral("Ocra")),
    };
    // The accent doesn't separate "Rábano" from the plain letters, so it comes before "Repollo" (a
    // before e). Ñ is a letter of its own between n and o, which puts "Ñame" after "nopal" and
    // before "Ocra". The two "Chile" are ordered by variant, habanero before serrano.
    EXPECT_EQ(idsOf(ProduceWholesaleSelection::listed(products, produce, std::nullopt)),
              (QStringList {QStringLiteral("cebolla"), QStringLiteral("habanero"), QStringLiteral("serrano"),
                            QStringLiteral("nopal"), QStringLiteral("name"), QStringLiteral("ocra"),
                            QStringLiteral("rabano"), QStringLiteral("repollo")}));
}

} // namespace

} // namespace korvel::test
