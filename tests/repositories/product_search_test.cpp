/*
 * Checks product search for ranking, matching rules, row limits and freshness after writes. Most
 * tests go through a helper that runs each search twice, once through the in-memory index and once
 * as LIKE queries inside a transaction, and expects the same products from both. It returns the
 * index's list, so the order a test checks is the index's. Later tests write through this
 * connection, through a second one and inside a rolled-back transaction, and stop searches part
 * way, to show that the index keeps up with the database. Many of them search once before writing,
 * so that there is an index that could go stale.
 */
#include "product_test_fixture.h"

#include "korvel_core_sql/read_stop.h"
#include "korvel_core_sql/sql_error.h"
#include "support/statement_hook.h"

#include <random>

namespace korvel::test {
namespace {

class ProductSearchTest : public ProductTest
{
protected:
    /** The search through the in-memory index, checked against the LIKE queries it stands for. */
    std::vector<Product> search(const QString& text, const std::optional<QString>& familyId = {})
    {
        // Runs outside a transaction so that the index answers. The helper must therefore not be
        // called from inside one, or both runs would use the LIKE queries and the comparison would
        // prove nothing.
        std::vector<Product> viaIndex = products().search(text, familyId);
        // Inside a transaction the repository runs the LIKE queries themselves.
        std::vector<Product> viaSql = db.transaction([&] { return products().search(text, familyId); });
        // Compares which products were found, not their order; ranking is checked by the tests on
        // the returned list. The search text is printed to show which query disagreed.
        EXPECT_EQ(sortedIds(viaIndex), sortedIds(viaSql)) << text.toStdString();
        return viaIndex;
    }

    static QStringList sortedIds(const std::vector<Product>& list)
    {
        QStringList ids;
        for (const Product& product : list)
            ids.append(product.id);
        ids.sort();
        return ids;
    }
};

// The blanks around the text are ignored. Exacto has the code itself and Empieza a code starting
// with it; the other three only contain 7501 in an alias, a name or a code, and follow by name:
// Alias, Contiene, Dentro. They are created in another order, so insertion order cannot pass the
// test.
TEST_F(ProductSearchTest, RanksExactCodesThenPrefixesThenTheRest)
{
    create(QStringLiteral("Contiene en nombre 7501"));
    create(QStringLiteral("Empieza"), {QStringLiteral("75019999")});
    create(QStringLiteral("Exacto"), {QStringLiteral("7501")});
    create(QStringLiteral("Dentro de código"), {QStringLiteral("0007501")});
    const Product alias = create(QStringLiteral("Alias"));
    products().addAlias(QStringLiteral("x7501x"), alias.id);
    EXPECT_EQ(namesOf(search(QStringLiteral(" 7501 "))),
              (QStringList {QStringLiteral("Exacto"), QStringLiteral("Empieza"), QStringLiteral("Alias"),
                            QStringLiteral("Contiene en nombre 7501"), QStringLiteral("Dentro de código")}));
}

// Plain byte order would put "Sopa de arroz" before "arroz integral", because capital letters sort
// before small ones; comparing lower-cased names puts it last.
TEST_F(ProductSearchTest, RanksNamesByLowerCasedName)
{
    create(QStringLiteral("arroz integral"));
    create(QStringLiteral("Arroz blanco"));
    create(QStringLiteral("Sopa de arroz"));
    create(QStringLiteral("ARROZ"));
    EXPECT_EQ(namesOf(search(QStringLiteral("arroz"))),
              (QStringList {QStringLiteral("ARROZ"), QStringLiteral("Arroz blanco"), QStringLiteral("arroz integral"),
                            QStringLiteral("Sopa de arroz")}));
}

TEST_F(ProductSearchTest, FindsThroughCategoryFamilyAndVariantFields)
{
    db.execute(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'Lácteos')"));
    db.execute(QStringLiteral("INSERT INTO families (id, name) VALUES ('f1', 'Galletas')"));
    products().create(
        {.name = QStringLiteral("Uno"), .unit = QStringLiteral("pieza"), .categoryId = QStringLiteral("c1")});
    products().create(
        {.name = QStringLiteral("Dos"), .unit = QStringLiteral("pieza"), .familyId = QStringLiteral("f1")});
    products().create(
        {.name = QStringLiteral("Tres"), .unit = QStringLiteral("pieza"), .brand = QStringLiteral("LALA")});
    EXPECT_EQ(namesOf(search(QStringLiteral("lácteos"))), QStringList {QStringLiteral("Uno")});
    EXPECT_EQ(namesOf(search(QStringLiteral("LÁCTEOS"))), QStringList {QStringLiteral("Uno")});
    EXPECT_EQ(namesOf(search(QStringLiteral("lacteos"))), QStringList {QStringLiteral("Uno")});
    EXPECT_EQ(namesOf(search(QStringLiteral("galle"))), QStringList {QStringLiteral("Dos")});
    EXPECT_EQ(namesOf(search(QStringLiteral("lala"))), QStringList {QStringLiteral("Tres")});
    // The letter "o" occurs in both "Uno" and "Dos", so only the family filter can narrow the
    // result to "Dos".
    EXPECT_EQ(namesOf(search(QStringLiteral("o"), QStringLiteral("f1"))), QStringList {QStringLiteral("Dos")});
}

TEST_F(ProductSearchTest, MatchesWithoutRegardToAccentsBothWays)
{
    create(QStringLiteral("Azúcar a granel"));
    create(QStringLiteral("Azucar morena"));
    create(QStringLiteral("Piña en almíbar"));
    create(QStringLiteral("Sal"));
    // Matching ignores accents but ordering does not: "Azucar morena" comes before "Azúcar a
    // granel" because u sorts before ú, whereas with accents removed the "a" of "a granel" would
    // come first.
    const struct
    {
        const char* text;
        QStringList names;
    } cases[] = {
        {"azu", {QStringLiteral("Azucar morena"), QStringLiteral("Azúcar a granel")}},
        {"azucar", {QStringLiteral("Azucar morena"), QStringLiteral("Azúcar a granel")}},
        {"azúcar", {QStringLiteral("Azucar morena"), QStringLiteral("Azúcar a granel")}},
        {"AZÚCAR A", {QStringLiteral("Azúcar a granel")}},
        {"pina", {QStringLiteral("Piña en almíbar")}},
        {"almibar", {QStringLiteral("Piña en almíbar")}},
        {"p_na", {QStringLiteral("Piña en almíbar")}},
    };
    // The texts are char literals with accented letters, so they are decoded as UTF-8 before the
    // search.
    for (const auto& c : cases)
        EXPECT_EQ(namesOf(search(QString::fromUtf8(c.text))), c.names) << c.text;
}

TEST_F(ProductSearchTest, WildcardsAndBlankSearches)
{
    create(QStringLiteral("b"));
    create(QStringLiteral("A"));
    create(QStringLiteral("50% extra"));
    products().archive(create(QStringLiteral("Archivado")), std::nullopt);
    // The underscore matches any one character, so it finds each live product; the archived one
    // keeps the count at three rather than four.
    EXPECT_EQ(search(QStringLiteral("_")).size(), 3u);
    // Works only if % is a wildcard: in "50% extra" the 0 and the x have other characters between
    // them, so a literal "0%x" occurs nowhere. In "5_%e" the underscore takes the 0 and % takes
    // what lies before the e.
    EXPECT_EQ(namesOf(search(QStringLiteral("0%x"))), QStringList {QStringLiteral("50% extra")});
    EXPECT_EQ(namesOf(search(QStringLiteral("5_%e"))), QStringList {QStringLiteral("50% extra")});
    // A blank text lists the live products by lower-cased name instead of finding nothing.
    EXPECT_EQ(namesOf(search(QStringLiteral("  "))),
              (QStringList {QStringLiteral("50% extra"), QStringLiteral("A"), QStringLiteral("b")}));
    EXPECT_TRUE(search(QStringLiteral("Archivado")).empty());
}

TEST_F(ProductSearchTest, KeepsTheRowLimitsOfTheJoinedQueries)
{
    db.transaction([&] {
        for (int i = 0; i < 260; ++i) {
            // The number is padded to four digits, giving LE0000 to LE0259, so all 260 codes
            // contain "le0"; the extra LX codes of the first five products do not.
            const Product p
                = create(QStringLiteral("Leche %1").arg(i), {QStringLiteral("LE%1").arg(i, 4, 10, QLatin1Char('0'))});
            if (i < 5)
                products().addCode(p.id, QStringLiteral("LX%1").arg(i), QStringLiteral("supplier"));
        }
    });
    // Five products have two codes and fill two joined rows each: 195 products reach 200 rows.
    EXPECT_EQ(search(QStringLiteral("leche")).size(), 195u);
    // Every code contains "le0": the main query stops at 200 products (one matching row each).
    EXPECT_EQ(search(QStringLiteral("le0")).size(), 200u);
    // "l" prefixes both codes of the first five products: the prefix query's 50 rows are 45 products,
    // all among the main query's 195.
    EXPECT_EQ(search(QStringLiteral("l")).size(), 195u);
}

TEST_F(ProductSearchTest, FollowsWritesAndIgnoresRolledBackOnes)
{
    const Product milk = create(QStringLiteral("Leche"));
    // Makes the index take in the product first, so each later step tests an update to a loaded
    // index and not a first load.
    EXPECT_EQ(search(QStringLiteral("leche")).size(), 1u);
    products().addAlias(QStringLiteral("Entera"), milk.id);
    EXPECT_EQ(search(QStringLiteral("entera")).size(), 1u);
    db.execute(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'Bebidas')"));
    db.execute(QStringLiteral("UPDATE products SET category_id = 'c1' WHERE id = ?"), {milk.id});
    EXPECT_EQ(search(QStringLiteral("bebidas")).size(), 1u);
    // Changes only the category row. The product's own row stays untouched, yet it must stop
    // matching the old category name.
    db.execute(QStringLiteral("UPDATE categories SET name = 'Lácteos' WHERE id = 'c1'"));
    EXPECT_TRUE(search(QStringLiteral("bebidas")).empty());
    // Calls the repository directly, as the helper would open a transaction inside this one. The
    // search runs while the uncommitted product exists, so the index would keep it after the
    // rollback if it took in rows from here.
    EXPECT_ANY_THROW(db.transaction([&] {
        create(QStringLiteral("Fantasma"));
        products().search(QStringLiteral("fantasma"));
        throw std::runtime_error("rollback");
    }));
    EXPECT_TRUE(search(QStringLiteral("fantasma")).empty());
    // Read again because the category was set by SQL after milk was created.
    products().archive(reread(milk), std::nullopt);
    EXPECT_TRUE(search(QStringLiteral("leche")).empty());
}

TEST_F(ProductSearchTest, SeesWhatAnotherConnectionWroteToTheFile)
{
    const Product soap = create(QStringLiteral("Jabón de barra"));
    const Product rice = create(QStringLiteral("Arroz"));
    // These two searches load the index before the other connection writes; otherwise it would
    // simply be read fresh and the test would pass without noticing foreign changes.
    EXPECT_EQ(namesOf(search(QStringLiteral("jabon"))), QStringList {soap.name});
    EXPECT_EQ(namesOf(search(QStringLiteral("arroz"))), QStringList {rice.name});

    // A second copy of the program on the same file renames, archives and creates products.
    {
        // Writes made here do not pass through db, so its index has to learn of them from the
        // file. The connection closes at the end of the block, before the next search.
        const std::unique_ptr<SqlConnection> other = SqlConnection::open(db.path());
        other->execute(QStringLiteral("UPDATE products SET name = 'Detergente' WHERE id = ?"), {soap.id});
        other->execute(QStringLiteral("UPDATE products SET archived = 1 WHERE id = ?"), {rice.id});
        other->execute(QStringLiteral("INSERT INTO products (id, internal_code, name, sale_price_cents)"
                                      " VALUES ('p-new', 'P99999', 'Jabón líquido', 3000)"));
    }
    EXPECT_EQ(namesOf(search(QStringLiteral("jabon"))), QStringList {QStringLiteral("Jabón líquido")});
    EXPECT_EQ(namesOf(search(QStringLiteral("deterg"))), QStringList {QStringLiteral("Detergente")});
    EXPECT_TRUE(search(QStringLiteral("arroz")).empty()) << "an archived product is not offered";
}

TEST_F(ProductSearchTest, IndexAgreesWithTheLikeQueriesOnRandomTexts)
{
    // Few letters, both cases, an accented pair and the wildcard characters: many partial matches.
    const QStringList letters {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b"),
                               QStringLiteral("é"), QStringLiteral("É"), QStringLiteral("%"),
                               QStringLiteral("_"), QStringLiteral(" "), QStringLiteral("1")};
    // The fixed seed makes each run use the same texts. Reducing by remainder keeps that true on
    // each platform, since the standard fixes this generator's output but not that of its
    // distributions.
    std::mt19937 random(7);
    const auto text = [&](int maxLength) {
        QString result;
        const int length = 1 + int(random() % unsigned(maxLength));
        for (int i = 0; i < length; ++i)
            result += letters[int(random() % unsigned(letters.size()))];
        return result;
    };
    db.execute(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'aÉb'), ('c2', 'B1')"));
    db.transaction([&] {
        for (int i = 0; i < 60; ++i) {
            NewProduct input {.name = text(6), .salePriceCents = 100, .unit = QStringLiteral("pieza")};
            // Brand, category, codes and alias follow different strides, so products carry them in
            // many mixtures. For example, product 12 has a brand and category c2 but no code, and
            // product 20 has category c2, two codes and an alias.
            if (i % 3 == 0)
                input.brand = text(4);
            if (i % 4 == 0)
                input.categoryId = i % 8 == 0 ? QStringLiteral("c1") : QStringLiteral("c2");
            // Gives 0, 1 or 2 codes. The last digit is c, so two codes of one product always
            // differ, even if the random parts are equal.
            for (int c = 0; c < i % 3; ++c)
                input.codes.append({text(5) + QString::number(i * 10 + c), QStringLiteral("upc_primary")});
            const Product product = products().create(input);
            if (i % 5 == 0)
                products().addAlias(text(5), product.id);
        }
    });
    std::size_t found = 0;
    for (int q = 0; q < 150; ++q)
        found += search(text(3)).size(); // compares both ways
    // Two empty results also agree, so this floor guards the test's worth: 1000 hits over 150
    // texts means more than six products per search on average.
    EXPECT_GT(found, 1000u) << "the texts should overlap often";
}

// A search stopped part way (its text replaced while it ran) must not lose the writes its in-memory copy
// had started to take in: the next search still finds them, at whichever statement the stop fell.
TEST_F(ProductSearchTest, AStoppedSearchLosesNoneOfTheWritesItWasTakingIn)
{
    create(QStringLiteral("Leche"));
    // Loads the index before the first stop, so that the stopped searches have an index to update
    // and not one to build from nothing.
    EXPECT_EQ(search(QStringLiteral("leche")).size(), 1u);
    for (const bool elsewhere : {false, true}) {
        // Has no upper bound because the number of statements is not known beforehand. If a search
        // runs three, the stops fall at 1, 2 and 3; at nth = 4 none fires, the count stays at 3
        // and the loop ends.
        for (int nth = 1;; ++nth) {
            // Writes of this connection are refreshed product by product; those of another copy of the
            // program on the file rebuild the copy whole.
            const QString name = QStringLiteral("Leche %1 %2").arg(elsewhere).arg(nth);
            if (elsewhere) {
                const std::unique_ptr<SqlConnection> other = SqlConnection::open(db.path());
                other->execute(QStringLiteral("INSERT INTO products (id, internal_code, name, sale_price_cents)"
                                              " VALUES (?, ?, ?, 100)"),
                               {name, QStringLiteral("P-%1").arg(nth), name});
            } else {
                create(name);
            }
            // Stopped at the start of its nth statement, as a newer search text does while the worker runs it.
            int statements = 0;
            {
                // The inner block ends the hook and the scope before the checking search below,
                // which must run unstopped and uncounted.
                const auto stop = std::make_shared<ReadStop>();
                const StatementHook hook(db.handle(), "", [&] {
                    if (++statements == nth)
                        stop->stop();
                });
                const ReadStop::Scope scope(stop, stop->count());
                // A stopped search may end in this exception, which is expected and dropped. The
                // repository is called directly, because the helper would run a second search and
                // add its statements to the count.
                try {
                    products().search(QStringLiteral("leche"));
                } catch (const SqlException&) { }
            }
            const std::vector<Product> found = search(QStringLiteral("leche"));
            // Each round writes a product with a new name, so a loss is tied to the stop that
            // caused it and cannot be hidden by products from earlier rounds.
            EXPECT_TRUE(std::ranges::any_of(found, [&](const Product& p) { return p.name == name; }))
                << name.toStdString() << " was lost by the stop at statement " << nth;
            if (statements < nth)
                break; // the search ran fewer statements than this: every stop point was tried
        }
    }
}

} // namespace
} // namespace korvel::test
