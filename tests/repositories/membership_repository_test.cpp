/*
 * Exercises how membership plans are created as products and how selling one gives a client a
 * membership. Most tests go through the repository and then read back the stored rows, the audit
 * history and table counts, so a wrong side effect fails as well as a wrong return value. The sale
 * test is parameterized on how long the client's existing membership still runs, with the
 * fixture's settable clock deciding what counts as expired. Direct SQL prepares states such as
 * archived plans, taken codes or a refused insert.
 */
#include "repositories/category_repository.h"
#include "repositories/client_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/product_repository.h"
#include "repository_test_fixture.h"
#include "support/case_name.h"

#include <tuple>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class MembershipRepositoryTest : public RepositoryTest
{
protected:
    MembershipRepositoryTest() { repositories.setActing({u"u-1"_s, u"KV-TEST"_s}); }

    MembershipRepository& memberships() { return repositories.memberships(); }

    // Writes the row straight to the table, so it leaves no audit entry; the sale test relies on
    // that when it expects exactly one history row for a renewed membership. Its plan differs from
    // the one sold later, so a renewal has to replace the plan too.
    void addMembership(const QString& id, const QDateTime& start, const QDateTime& end)
    {
        MembershipsCompanion row = MembershipsCompanion::insert(id, u"c-1"_s, u"Visita"_s, start, end);
        row.planProductId = u"p-visita"_s;
        db.insert(MembershipsTable(), row);
    }

    std::vector<AuditLog> membershipHistory(const QString& id) { return audit().forEntity(u"membership"_s, id); }
};

struct SaleCase
{
    const char* name;
    /** Days from now to the end of the client's existing membership; none: the client has none. */
    std::optional<int> existingEndsInDays;
    /** Days from now to the end after the sale of a 30-day plan. */
    int endsInDays;
    // True when the sale extends the existing row and keeps its id and start date; false when it
    // inserts a new row that starts now.
    bool renewed;
};

class PlanSaleTest : public MembershipRepositoryTest, public ::testing::WithParamInterface<SaleCase>
{
};

TEST_P(PlanSaleTest, RenewsOnlyAMembershipThatStillRuns)
{
    const SaleCase& c = GetParam();
    const QDateTime started = now.addDays(-20);
    if (c.existingEndsInDays)
        addMembership(u"m-old"_s, started, now.addDays(*c.existingEndsInDays));
    const Product plan = memberships().createPlan(u"Mensualidad"_s, 50000, 30);
    // Milliseconds on the clock: the stored end and the audit text name the same whole second.
    now = now.addMSecs(123);

    const Membership sold = memberships().sellPlanToClient(u"c-1"_s, plan);
    // The sale drops the 123 ms, so expected dates are built from the clock without them. With 10
    // days left, the renewed end is this moment plus 40 days.
    const QDateTime wholeNow = now.addMSecs(-123);
    EXPECT_EQ(sold.endDate, wholeNow.addDays(c.endsInDays));
    EXPECT_EQ(std::tuple(sold.planProductId, sold.planNameSnapshot), std::tuple(std::optional(plan.id), plan.name));
    EXPECT_EQ(sold.id == u"m-old"_s, c.renewed);
    EXPECT_EQ(sold.startDate, c.renewed ? started : wholeNow);
    EXPECT_EQ(count(u"memberships"_s), c.existingEndsInDays && !c.renewed ? 2 : 1);
    EXPECT_EQ(memberships().watchForClient(u"c-1"_s).front(), sold) << "the latest end comes first";
    // The new membership starts at exactly this instant, so the lookup has to treat the start as
    // inclusive.
    EXPECT_EQ(memberships().currentMembership(u"c-1"_s, wholeNow), sold);

    const auto rows = membershipHistory(sold.id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fieldName, u"endDate"_s);
    EXPECT_EQ(rows[0].newValue, sold.endDate.toString(Qt::ISODateWithMs));
    EXPECT_TRUE(rows[0].newValue->endsWith(u".000"_s));
    EXPECT_EQ(rows[0].reason, (c.renewed ? u"Renovación: "_s : u"Membresía nueva: "_s) + plan.name);
    // The constructor sets an acting user and device, yet the history row of a plan sale is
    // expected to carry neither.
    EXPECT_EQ(std::tuple(rows[0].userId, rows[0].deviceId), std::tuple(std::optional<QString>(), std::optional<QString>()));
    EXPECT_EQ(count(u"sales"_s) + count(u"cash_movements"_s) + count(u"receivable_payments"_s), 0);
}

// Remaining days are added to the plan: 10 + 30 = 40. A membership ending exactly now already
// counts as expired, so 0 behaves like -1 and the new one runs 30 days from now.
INSTANTIATE_TEST_SUITE_P(Sales, PlanSaleTest,
                         ::testing::Values(SaleCase {"FirstSale", std::nullopt, 30, false},
                                           SaleCase {"RenewalWithTenDaysLeft", 10, 40, true},
                                           SaleCase {"ExpiredYesterday", -1, 30, false},
                                           SaleCase {"EndingExactlyNow", 0, 30, false}),
                         CaseName());

TEST_F(MembershipRepositoryTest, PlansAreMembershipProductsWithACodeFromTheirName)
{
    struct Case
    {
        QString name;
        QString code;
    };
    // A code is MB plus the first four ASCII letters or digits of the name in capitals, padded
    // with X: "3 meses" skips its space and gives 3MES, "Día" loses its í and gives DAXX.
    // "Mensual" shortens to the same MENS as "Mensualidad", so it gets the suffix 2.
    for (const Case& c :
         {Case {u"Mensualidad"_s, u"MBMENS"_s}, Case {u"Mensual"_s, u"MBMENS2"_s}, Case {u"Visita"_s, u"MBVISI"_s},
          Case {u"3 meses"_s, u"MB3MES"_s}, Case {u"Día"_s, u"MBDAXX"_s}, Case {u"Año"_s, u"MBAOXX"_s}}) {
        const Product plan = memberships().createPlan(c.name, 15000, 30);
        const std::vector<ProductCode> codes = repositories.products().codes(plan.id);
        ASSERT_EQ(codes.size(), 1u) << c.name.toStdString();
        EXPECT_EQ(std::tuple(codes[0].code, codes[0].codeType), std::tuple(c.code, u"internal"_s))
            << c.name.toStdString();
        EXPECT_EQ(std::tuple(plan.itemType, plan.unit, plan.inventoryMode, plan.presentationValue,
                             plan.presentationUnit, plan.salePriceCents),
                  std::tuple(u"membership"_s, u"servicio"_s, u"shared"_s, std::optional(30.0), std::optional(u"días"_s),
                             qint64 {15000}));
    }
    EXPECT_EQ(count(u"product_stock"_s), 0);
    EXPECT_EQ(count(u"categories"_s), 1) << "one category for every plan";

    db.execute(u"UPDATE products SET archived = 1 WHERE name = 'Visita'"_s);
    std::vector<QString> names;
    for (const Product& plan : memberships().watchPlans())
        names.push_back(plan.name);
    EXPECT_EQ(names, (std::vector<QString> {u"3 meses"_s, u"Año"_s, u"Día"_s, u"Mensual"_s, u"Mensualidad"_s}));
}

TEST_F(MembershipRepositoryTest, APlanCodeAlreadyInUseTakesTheFirstFreeNumber)
{
    // A product that already answers to MBMENS4 (any letter case) and one whose internal code is MBMENS3.
    db.execute(u"INSERT INTO products (id, internal_code, name, sale_price_cents)"
               " VALUES ('p-x', 'P09999', 'Jugo', 100), ('p-y', 'mbmens3', 'Agua', 100)"_s);
    db.execute(
        u"INSERT INTO product_codes (id, product_id, code, code_type) VALUES ('c-x', 'p-x', 'mbmens4', 'ean')"_s);
    // MENS is free for the first plan and 2 for the second; 3 and 4 are taken by the rows above,
    // so the third plan jumps to 5 and the last gets 6.
    QStringList codes;
    for (const QString& name : {u"Mensualidad"_s, u"Mensual"_s, u"MENSUALIDAD VIP"_s, u"Mens"_s})
        codes << repositories.products().codes(memberships().createPlan(name, 15000, 30).id).front().code;
    EXPECT_EQ(codes, (QStringList {u"MBMENS"_s, u"MBMENS2"_s, u"MBMENS5"_s, u"MBMENS6"_s}));
    // Looking each code up must reach a plan, not "Jugo" or "Agua", whose names do not start with
    // MENS.
    for (const QString& code : codes)
        EXPECT_EQ(repositories.products().findByCode(code)->name.left(4).toUpper(), u"MENS"_s) << code.toStdString();
}

TEST_F(MembershipRepositoryTest, ThePlanCategoryMatchesItsNameInAnyCaseButWithItsAccent)
{
    const Category unaccented = repositories.categories().create(u"Membresias"_s);
    const Product first = memberships().createPlan(u"Mensualidad"_s, 50000, 30);
    EXPECT_NE(first.categoryId, unaccented.id);
    EXPECT_EQ(count(u"categories"_s), 2);

    // The capital Í lies outside ASCII, so finding this category again needs case folding that
    // covers accented letters.
    db.execute(u"UPDATE categories SET name = 'MEMBRESÍAS', archived = 1 WHERE id = ?"_s, {*first.categoryId});
    const Product second = memberships().createPlan(u"Visita"_s, 8000, 1);
    EXPECT_EQ(second.categoryId, first.categoryId) << "an archived category in capitals is reused";
    EXPECT_EQ(count(u"categories"_s), 2);
}

TEST_F(MembershipRepositoryTest, AFailedPlanLeavesNoCategoryBehind)
{
    // The trigger makes the product insert fail inside createPlan, so a category or audit row
    // written along the way has to be rolled back with it.
    db.execute(u"CREATE TRIGGER refuse_products BEFORE INSERT ON products"
               " BEGIN SELECT RAISE(ABORT, 'sin productos'); END"_s);
    EXPECT_ANY_THROW(memberships().createPlan(u"Mensualidad"_s, 50000, 30));
    EXPECT_EQ(count(u"categories"_s), 0);
    EXPECT_EQ(count(u"audit_logs"_s), 0);
}

TEST_F(MembershipRepositoryTest, APlanLastsItsPresentationValueRoundedHalfAwayFromZero)
{
    const auto daysOf = [](std::optional<double> value) {
        Product plan {};
        plan.presentationValue = value;
        return MembershipRepository::planDurationDays(plan);
    };
    EXPECT_EQ(daysOf(29.5), 30);
    EXPECT_EQ(daysOf(29.4), 29);
    EXPECT_EQ(daysOf(std::nullopt), 30);
    // Adding a half and rounding down would give 0 here. The negative result also shows that the
    // duration is not clamped; a missing value falls back to 30 days.
    EXPECT_EQ(daysOf(-0.5), -1);
}

} // namespace
} // namespace korvel::test
