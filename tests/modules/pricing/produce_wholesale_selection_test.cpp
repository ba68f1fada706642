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

QStringList idsOf(const auto& rows)
{
    QStringList ids;
    for (const auto& row : rows)
        ids << row.id;
    return ids;
}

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
              (QStringList {QStringLiteral("manzana"), QStringLiteral("pera"), QStringLiteral("papa"),
                            QStringLiteral("jitomate")}));
    EXPECT_EQ(idsOf(ProduceWholesaleSelection::listed(products, produce, QStringLiteral("c-2"))),
              (QStringList {QStringLiteral("papa"), QStringLiteral("jitomate")}));

    const QSet<QString> initial = ProduceWholesaleSelection::shown(std::nullopt, listed);
    EXPECT_EQ(initial, (QSet<QString> {QStringLiteral("manzana"), QStringLiteral("jitomate")}));
    // A tick on a product without a wholesale price never reaches the write.
    const QSet<QString> ticked {QStringLiteral("pera"), QStringLiteral("jitomate")};
    EXPECT_EQ(idsOf(ProduceWholesaleSelection::toApply(listed, ticked)), (QStringList {QStringLiteral("jitomate")}));
    EXPECT_TRUE(ProduceWholesaleSelection::toApply(listed, {}).empty());
}

} // namespace

} // namespace korvel::test
