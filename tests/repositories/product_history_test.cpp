/*
 * Tests how the audit log is read back for one product: as a kardex of stock movements and as a
 * history of price or administrative changes. The fixture writes labelled rows while moving a
 * clock by hand, and the tests compare the labels that each read returns, newest first. They cover
 * date ranges, row limits, family rows and unreadable quantities, and hold the tuned kardex query
 * to the result of a plain one. The last tests need no database: they build entries directly from
 * a log row to check the parsing and the split into in and out.
 */
#include "product_test_fixture.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

/**
 * A busy and a quiet product, each with stock rows written one second apart; rows carry a label in
 * source_folio so the tests can name them.
 */
class ProductHistoryTest : public test::ProductTest
{
protected:
    ProductHistoryTest()
    {
        // Gives the rows stamped "u-1" a user to take a name from; the kardex test expects "Nombre
        // u-1".
        addUser(QStringLiteral("u-1"), QStringLiteral("cashier"));
        busy = create(QStringLiteral("Arroz"));
        quiet = create(QStringLiteral("Frijol"));
    }

    /** A stock row of @p productId stamped at the clock, then the clock moves one second on. */
    void stock(const QString& label, std::optional<QString> before, std::optional<QString> after,
               const QString& productId, const QString& entityType = QStringLiteral("product_stock"),
               std::optional<QString> related = std::nullopt)
    {
        audit().record(productId, entityType,
                       {.fieldName = QStringLiteral("quantity"),
                        .oldValue = std::move(before),
                        .newValue = std::move(after),
                        .userId = QStringLiteral("u-1"),
                        .relatedProductId = std::move(related),
                        .sourceFolio = label});
        // Without this step successive rows would share a second, and their order would be decided
        // by id instead of time.
        advance(1);
    }

    // Writes a change of a field other than stock. The values are the same 1 and 2 each time,
    // since the tests tell these rows apart by label alone.
    void change(const QString& entityType, const QString& entityId, const QString& field, const QString& label)
    {
        audit().record(entityId, entityType,
                       {.fieldName = field,
                        .oldValue = QStringLiteral("1"),
                        .newValue = QStringLiteral("2"),
                        .sourceFolio = label});
        advance(1);
    }

    // Labels in the order the kardex returns them. A bound left empty leaves that side of the
    // range open.
    QStringList kardexLabels(const QString& productId, std::optional<QString> familyId = std::nullopt,
                             std::optional<QDateTime> from = std::nullopt, std::optional<QDateTime> to = std::nullopt)
    {
        QStringList labels;
        for (const KardexEntry& entry : audit().watchProductKardex(productId, familyId, from, to))
            labels << entry.log.sourceFolio.value_or(QStringLiteral("?"));
        return labels;
    }

    // The row written when a product is created has no folio, so its reason, "Producto creado",
    // stands in as the label. With prices true the list holds sale price changes, otherwise the
    // administrative ones.
    QStringList historyLabels(const QString& productId, std::optional<QString> familyId, bool prices)
    {
        QStringList labels;
        for (const ProductAuditEntry& entry :
             audit().watchProductHistory(productId, familyId, prices, std::nullopt, std::nullopt))
            labels << entry.log.sourceFolio.value_or(entry.log.reason.value_or(QStringLiteral("?")));
        return labels;
    }

    /** @p count stock rows of @p productId in one transaction, a second apart, labelled by number. */
    void manyStockRows(const QString& productId, int count, bool withRelated = true)
    {
        // SQLite commits each write made outside a transaction by itself, which is slow for
        // thousands of rows. The clock still advances for every row inside it.
        db.transaction([&] {
            for (int i = 0; i < count; ++i)
                stock(QString::number(i), QStringLiteral("1.0"), QStringLiteral("2.0"), productId,
                      QStringLiteral("product_stock"), withRelated ? std::optional(productId) : std::nullopt);
        });
    }

    Product busy;
    Product quiet;
};

TEST_F(ProductHistoryTest, KardexRangeIncludesFromExcludesToAndOrdersTiesByIdDescending)
{
    // Taken before the first row is stamped, so "at-from" falls exactly on the lower bound. In the
    // same way "at-to" falls exactly on the upper one, two seconds later.
    const QDateTime from = now;
    stock(QStringLiteral("at-from"), QStringLiteral("0.0"), QStringLiteral("5.0"), busy.id);
    stock(QStringLiteral("inside"), QStringLiteral("5.0"), QStringLiteral("2.0"), busy.id);
    const QDateTime to = now;
    stock(QStringLiteral("at-to"), QStringLiteral("2.0"), QStringLiteral("1.0"), busy.id);
    stock(QStringLiteral("other product"), QStringLiteral("2.0"), QStringLiteral("1.0"), quiet.id);

    EXPECT_EQ(kardexLabels(busy.id, std::nullopt, from, to), (QStringList {u"inside"_s, u"at-from"_s}));
    EXPECT_EQ(kardexLabels(busy.id), (QStringList {u"at-to"_s, u"inside"_s, u"at-from"_s}));

    // Three rows in the same second come by id, descending.
    for (int i = 0; i < 3; ++i)
        audit().record(quiet.id, QStringLiteral("product_stock"),
                       {.fieldName = QStringLiteral("quantity"),
                        .oldValue = QStringLiteral("1"),
                        .newValue = QStringLiteral("2")});
    // Starting at the present second leaves out the "other product" row, stamped one second
    // earlier for the same product, so only the three tied rows remain.
    const std::vector<KardexEntry> entries = audit().watchProductKardex(quiet.id, std::nullopt, now, std::nullopt);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_GT(entries[0].log.id, entries[1].log.id);
    EXPECT_GT(entries[1].log.id, entries[2].log.id);
}

// Seven rows go in and two come out: three lack a readable number before or after, and one is not
// about the quantity. The two that stay show how names are filled in or left empty.
TEST_F(ProductHistoryTest, KardexReadsQuantitiesNamesAndDropsUnreadableRows)
{
    const Product member = create(QStringLiteral("Refresco"));
    stock(QStringLiteral("old row"), QStringLiteral("0.0"), QStringLiteral("5.0"), busy.id);
    stock(QStringLiteral("no before"), std::nullopt, QStringLiteral("5.0"), busy.id);
    stock(QStringLiteral("not a number"), QStringLiteral("abc"), QStringLiteral("5.0"), busy.id);
    stock(QStringLiteral("empty after"), QStringLiteral("5.0"), QString(), busy.id);
    // Recorded directly because stock() always signs as "u-1", and this row needs a user id that
    // has no user.
    audit().record(busy.id, QStringLiteral("product_stock"),
                   {.fieldName = QStringLiteral("quantity"),
                    .oldValue = QStringLiteral("5.0"),
                    .newValue = QStringLiteral("2.5"),
                    .userId = QStringLiteral("gone"),
                    .relatedProductId = member.id,
                    .sourceFolio = QStringLiteral("sale")});
    advance(1);
    stock(QStringLiteral("not quantity"), QStringLiteral("1"), QStringLiteral("2"), busy.id);
    // stock() always writes the field as "quantity", so the name is changed afterwards. The
    // numbers 1 and 2 are readable, which leaves the field name as the only reason to drop the
    // row.
    db.execute(QStringLiteral("UPDATE audit_logs SET field_name = 'other' WHERE source_folio = 'not quantity'"));

    const std::vector<KardexEntry> entries = audit().watchProductKardex(busy.id, std::nullopt, {}, {});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].log.sourceFolio, QStringLiteral("sale"));
    EXPECT_EQ(entries[0].quantityBefore, 5.0);
    EXPECT_EQ(entries[0].quantityAfter, 2.5);
    EXPECT_EQ(entries[0].relatedProductName, QStringLiteral("Refresco"));
    EXPECT_EQ(entries[0].userName, std::nullopt) << "a user id with no user row";
    // A row without movement columns is still a movement.
    EXPECT_EQ(entries[1].log.sourceFolio, QStringLiteral("old row"));
    // The row was written without a movement type, and that alone must not hide it.
    EXPECT_EQ(entries[1].log.movementType, std::nullopt);
    EXPECT_EQ(entries[1].userName, QStringLiteral("Nombre u-1"));
    EXPECT_EQ(entries[1].relatedProductName, std::nullopt);
}

// The limit is applied to the rows as stored, and unreadable ones are dropped afterwards, so a
// list may come back shorter than its limit although older readable rows exist.
TEST_F(ProductHistoryTest, LimitsCountRowsBeforeUnreadableOnesAreDropped)
{
    // With a limit of 2000 these are labelled 0 to 1999. The unreadable row added next is the
    // newest, so the limit takes it and labels 1999 down to 1, and dropping it leaves 1999
    // entries.
    manyStockRows(busy.id, AuditLogRepository::KardexLimit);
    stock(QStringLiteral("unreadable newest"), std::nullopt, QStringLiteral("1.0"), busy.id);
    const std::vector<KardexEntry> kardex = audit().watchProductKardex(busy.id, std::nullopt, {}, {});
    ASSERT_EQ(kardex.size(), size_t(AuditLogRepository::KardexLimit - 1));
    EXPECT_EQ(kardex.front().log.sourceFolio, QString::number(AuditLogRepository::KardexLimit - 1));
    EXPECT_EQ(kardex.back().log.sourceFolio, QStringLiteral("1")) << "the oldest row falls beyond the limit";

    db.transaction([&] {
        // One row more than the limit, labelled from 0 up to the limit itself. The row labelled 0
        // and the older creation row both fall outside.
        for (int i = 0; i < AuditLogRepository::HistoryLimit + 1; ++i)
            change(QStringLiteral("product"), quiet.id, QStringLiteral("name"), QString::number(i));
    });
    const QStringList history = historyLabels(quiet.id, std::nullopt, false);
    ASSERT_EQ(history.size(), AuditLogRepository::HistoryLimit);
    EXPECT_EQ(history.front(), QString::number(AuditLogRepository::HistoryLimit));
}

TEST_F(ProductHistoryTest, FamilyRowsJoinOnlyWhenTheFamilyIsGiven)
{
    const Product member = create(QStringLiteral("Refresco"));
    const QString family = QStringLiteral("fam-1");
    change(QStringLiteral("product"), busy.id, QStringLiteral("salePriceCents"), QStringLiteral("own price"));
    // A special price counts as an administrative change and not as a price: it appears below only
    // in the list asked for with prices false.
    change(QStringLiteral("product"), busy.id, QStringLiteral("specialPrice1Cents"), QStringLiteral("own special"));
    change(QStringLiteral("product"), busy.id, QStringLiteral("name"), QStringLiteral("own name"));
    change(QStringLiteral("family"), family, QStringLiteral("suggestedSalePriceCents"), QStringLiteral("family price"));
    change(QStringLiteral("family"), family, QStringLiteral("name"), QStringLiteral("family name"));
    change(QStringLiteral("family"), QStringLiteral("other"), QStringLiteral("name"), QStringLiteral("other family"));
    stock(QStringLiteral("own stock"), QStringLiteral("1"), QStringLiteral("2"), busy.id);
    // A movement of the family's shared stock is stored under the family's id, with the product
    // that caused it as the related one.
    stock(QStringLiteral("pool"), QStringLiteral("9"), QStringLiteral("8"), family, QStringLiteral("family_stock"),
          member.id);

    // Neither history list shows the stock rows, and the row of the other family appears in none
    // of the results.
    EXPECT_EQ(historyLabels(busy.id, std::nullopt, true), (QStringList {u"own price"_s}));
    EXPECT_EQ(historyLabels(busy.id, family, true), (QStringList {u"family price"_s, u"own price"_s}));
    // The creation row has no field name: it is an administrative change.
    EXPECT_EQ(historyLabels(busy.id, std::nullopt, false),
              (QStringList {u"own name"_s, u"own special"_s, u"Producto creado"_s}));
    EXPECT_EQ(historyLabels(busy.id, family, false),
              (QStringList {u"family name"_s, u"own name"_s, u"own special"_s, u"Producto creado"_s}));

    EXPECT_EQ(kardexLabels(busy.id), (QStringList {u"own stock"_s}));
    // The pool row joins the kardex of busy although another member caused it, because the family
    // id alone decides.
    EXPECT_EQ(kardexLabels(busy.id, family), (QStringList {u"pool"_s, u"own stock"_s}));
    EXPECT_EQ(audit().watchProductKardex(busy.id, family, {}, {}).front().relatedProductName,
              QStringLiteral("Refresco"));
}

TEST_F(ProductHistoryTest, TunedKardexReturnsWhatThePlainStatementReturns)
{
    const QString family = QStringLiteral("fam-1");
    const QDateTime start = now;
    // Old rows of both products without a related product, then the busy product's flood (ten times the
    // kardex limit), interleaved with the quiet one's rows and the family's pool.
    constexpr int floodRows = 20'000;
    // The old rows take the first 100 seconds, busy on the even ones and quiet on the odd ones.
    // The flood follows at one row a second, with two more rows after every 500th.
    db.transaction([&] {
        for (int i = 0; i < 50; ++i) {
            stock(QStringLiteral("old busy %1").arg(i), QStringLiteral("1"), QStringLiteral("2"), busy.id);
            stock(QStringLiteral("old quiet %1").arg(i), QStringLiteral("2"), QStringLiteral("1"), quiet.id);
        }
        // The upper end is included, so there are 41 multiples of 500 from 0 to 20000. With the 50
        // old rows that gives the 91 expected for quiet.
        for (int i = 0; i <= floodRows; ++i) {
            stock(QString::number(i), QStringLiteral("1"), QStringLiteral("2"), busy.id,
                  QStringLiteral("product_stock"), busy.id);
            if (i % 500 == 0) {
                stock(QStringLiteral("quiet %1").arg(i), QStringLiteral("3"), QStringLiteral("4"), quiet.id,
                      QStringLiteral("product_stock"), quiet.id);
                stock(QStringLiteral("pool %1").arg(i), QStringLiteral("3"), QStringLiteral("4"), family,
                      QStringLiteral("family_stock"), quiet.id);
            }
        }
    });
    // The range spans 4000 seconds with one row in each, nearly all of them of busy, so busy still
    // reaches the limit inside it. Quiet has 8 rows there and the family pool another 8, which
    // makes the 16 expected with the family.
    const QDateTime middleFrom = start.addSecs(10'000);
    const QDateTime middleTo = start.addSecs(14'000);
    struct Case
    {
        const char* name;
        QString productId;
        std::optional<QString> familyId;
        std::optional<QDateTime> from;
        std::optional<QDateTime> to;
        // Fixed by hand, so that two queries that are both wrong in the same way, such as both
        // returning nothing, do not pass as equal. A value of 2000 means that the limit cut the
        // result.
        size_t expected;
    };
    const Case cases[] = {
        {"busy, whole history", busy.id, std::nullopt, std::nullopt, std::nullopt, 2000},
        {"busy, a middle range", busy.id, std::nullopt, middleFrom, middleTo, 2000},
        {"busy, only old rows", busy.id, std::nullopt, start, start.addSecs(100), 50},
        {"busy with a family", busy.id, family, std::nullopt, std::nullopt, 2000},
        {"quiet, whole history", quiet.id, std::nullopt, std::nullopt, std::nullopt, 91},
        {"quiet, a middle range", quiet.id, family, middleFrom, middleTo, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<KardexEntry> tuned = audit().watchProductKardex(c.productId, c.familyId, c.from, c.to);
        EXPECT_EQ(tuned.size(), c.expected);
        // Compares whole entries in order, so a tuned query that returned the right rows in
        // another order would fail.
        EXPECT_EQ(tuned, audit().productKardexUntuned(c.productId, c.familyId, c.from, c.to));
    }
}

struct MovementSizeCase
{
    const char* name;
    double before;
    double after;
    // The rise and the fall are both given as sizes without a sign, and at least one of them is
    // zero: from 5 to 2 is 0 in and 3 out.
    double entrada;
    double salida;
};

class KardexEntryMovementSize : public ::testing::TestWithParam<MovementSizeCase>
{
};

TEST_P(KardexEntryMovementSize, SplitsTheChangeIntoInAndOut)
{
    const MovementSizeCase& c = GetParam();
    // Goes through text because the log stores quantities as text. The sample numbers have exact
    // binary forms, so comparing the results for equality is sound.
    const std::optional<KardexEntry> entry = KardexEntry::fromRow(
        AuditLog {.oldValue = QString::number(c.before), .newValue = QString::number(c.after)}, {}, {});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->entrada(), c.entrada);
    EXPECT_EQ(entry->salida(), c.salida);
}

// BelowZero shows that the direction comes from the difference and not from the sign of the stock:
// from -2 to -3.5 is 1.5 out. The names become part of the test names, where gtest accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, KardexEntryMovementSize,
                         ::testing::Values(MovementSizeCase {"Incoming", 0, 5, 5, 0},
                                           MovementSizeCase {"Outgoing", 5, 2, 0, 3},
                                           MovementSizeCase {"Unchanged", 5, 5, 0, 0},
                                           MovementSizeCase {"BelowZero", -2, -3.5, 0, 1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both sides must hold a finite number, or there is no entry at all. A negative quantity is
// accepted, while "nan" is refused like a word.
TEST(KardexEntryFromRow, NeedsTwoDecimalNumbers)
{
    const auto read = [](std::optional<QString> before, std::optional<QString> after) {
        return KardexEntry::fromRow(AuditLog {.oldValue = std::move(before), .newValue = std::move(after)}, {}, {})
            .has_value();
    };
    EXPECT_TRUE(read(QStringLiteral("12.5"), QStringLiteral("-2.0")));
    EXPECT_FALSE(read(std::nullopt, QStringLiteral("1.0")));
    EXPECT_FALSE(read(QStringLiteral("1.0"), QString()));
    EXPECT_FALSE(read(QStringLiteral("doce"), QStringLiteral("1.0")));
    EXPECT_FALSE(read(QStringLiteral("1.0"), QStringLiteral("nan")));
}

// Plain decimals take a quicker road than other forms; both must read every text as QString does.
TEST(KardexEntryFromRow, ReadsEveryFormAsTheGeneralParserDoes)
{
    // Besides signs, spaces, exponents and malformed text, the list holds numbers that strain a
    // quick parser: 17 significant decimals, an integer too long for 64 bits, and a value above 2
    // to the 53rd, where doubles can no longer hold every integer and rounding has to agree.
    const char* texts[] = {"0",       "-0",         "7",        "12.5",         "-3.25",  "0.1",
                           "1.0e3",   " 4.5",       "4.5 ",     "+2",           ".5",     "5.",
                           "-",       "1.2.3",      "--1",      "1-2",          "inf",    "",
                           "0.30000000000000004",   "123456789012345678901234", "9007199254740993.5"};
    for (const char* text : texts) {
        const QString value = QString::fromLatin1(text);
        bool ok = false;
        const double expected = value.toDouble(&ok);
        const std::optional<KardexEntry> entry
            = KardexEntry::fromRow(AuditLog {.oldValue = value, .newValue = QStringLiteral("1")}, {}, {});
        EXPECT_EQ(entry.has_value(), ok && std::isfinite(expected)) << text;
        if (entry)
            EXPECT_EQ(entry->quantityBefore, expected) << text;
    }
}

} // namespace
