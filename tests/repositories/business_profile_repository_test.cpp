/*
 * Runs the stored business profile through its life: absent, created by whichever setter is called
 * first, then changed by other setters. All writes land on one row, and each setter is held to its
 * own columns, so state left by an earlier call has to survive the next. The JSON list columns are
 * checked both through the row and through the static decoders, which tell a missing list, an
 * empty list and a damaged one apart. Timestamps are compared exactly against the fixture's clock,
 * moved by advance().
 */
#include "korvel_errors/korvel_error.h"
#include "repository_test_fixture.h"

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

using BusinessProfileRepositoryTest = test::RepositoryTest;

} // namespace

TEST_F(BusinessProfileRepositoryTest, WithoutARowNoModuleIsActiveButSalesTrackStock)
{
    EXPECT_EQ(profile().getProfile(), std::nullopt);
    // Without a row the two questions disagree on purpose: isModuleActive says no for the listed
    // keys, while isInventoryModuleActive says yes. Code that swaps one call for the other changes
    // what a new database does.
    for (ModuleKey key : allModuleKeys())
        EXPECT_FALSE(profile().isModuleActive(key)) << moduleKeyName(key).toStdString();
    EXPECT_TRUE(profile().isInventoryModuleActive());
}

TEST_F(BusinessProfileRepositoryTest, WithARowTheStoredModulesDecide)
{
    profile().updateBusinessSettings({}, u"Tienda"_s, BusinessGiro::butcherShop);
    EXPECT_EQ(profile().getProfile()->activeModules, u"[]"_s);
    EXPECT_FALSE(profile().isInventoryModuleActive()) << "an empty list switches stock tracking off";

    // Written by SQL to get a list with an unknown name and a repeated one into the row. Neither
    // may stop the known names beside them from being read.
    db.execute(u"UPDATE business_profiles SET active_modules = ? WHERE id = 'local'"_s,
               {uR"(["clients","retiredModule","inventory","clients"])"_s});
    EXPECT_TRUE(profile().isInventoryModuleActive());
    EXPECT_TRUE(profile().isModuleActive(ModuleKey::clients));
    EXPECT_FALSE(profile().isModuleActive(ModuleKey::quotes));
}

TEST_F(BusinessProfileRepositoryTest, DecodingActiveModules)
{
    EXPECT_EQ(BusinessProfileRepository::decodeActiveModules(uR"(["clients","retiredModule","inventory","clients"])"_s),
              (ModuleSet {ModuleKey::clients, ModuleKey::inventory}));
    EXPECT_TRUE(BusinessProfileRepository::decodeActiveModules(u"[]"_s).isEmpty());
    // An unknown name is dropped, but a wrong shape is an error: an object instead of an array, or
    // a number among the names, rejects the whole list instead of keeping its good part.
    for (const QString& damaged : {u"inventory"_s, u""_s, uR"({"inventory":true})"_s, uR"(["inventory",3])"_s})
        EXPECT_THROW(BusinessProfileRepository::decodeActiveModules(damaged), ArgumentError) << damaged.toStdString();
}

TEST_F(BusinessProfileRepositoryTest, DecodingDenominations)
{
    using Repo = BusinessProfileRepository;
    // A missing list stays nullopt and is not turned into an empty one, so callers can tell "never
    // set" from "set to nothing".
    EXPECT_EQ(Repo::decodeDenominationsList(std::nullopt), std::nullopt);
    EXPECT_EQ(Repo::decodeDenominationsList(u"[]"_s), QList<qint64>());
    // Fractions are cut toward zero, not rounded: 100.9 becomes 100 and -2.5 becomes -2.
    EXPECT_EQ(Repo::decodeDenominationsList(u"[50000, 100.9, -2.5]"_s), (QList<qint64> {50000, 100, -2}));
    EXPECT_THROW(Repo::decodeDenominationsList(u"[\"100\"]"_s), ArgumentError);
    EXPECT_THROW(Repo::decodeDenominationsList(u"100"_s), ArgumentError);
}

TEST_F(BusinessProfileRepositoryTest, ACashSettingOnANewDatabaseLeavesOnboardingPending)
{
    // The row does not exist yet, so this setter has to create it, with onboarding still open and
    // no modules.
    profile().setCashCountMode(u"advanced"_s);
    const BusinessProfile row = *profile().getProfile();
    EXPECT_EQ(row.id, u"local"_s);
    EXPECT_EQ(row.cashCountMode, u"advanced"_s);
    EXPECT_FALSE(row.onboardingCompleted);
    EXPECT_EQ(row.activeModules, u"[]"_s);
    EXPECT_EQ(row.businessName, std::nullopt);
    EXPECT_EQ(row.updatedAt, now);
}

TEST_F(BusinessProfileRepositoryTest, WritesSetOnlyTheirOwnColumns)
{
    profile().setCashDenominations({50000, 20000}, {1000, 50});
    const QDateTime createdAt = profile().getProfile()->createdAt;
    // Moving the clock makes createdAt and now differ; otherwise a write that reset the creation
    // time would go unnoticed.
    advance(60);
    profile().completeOnboarding({ModuleKey::memberships, ModuleKey::inventory}, u"Gimnasio Fuerte"_s,
                                 BusinessGiro::gym);

    BusinessProfile row = *profile().getProfile();
    EXPECT_TRUE(row.onboardingCompleted);
    EXPECT_FALSE(row.eventaModeEnabled);
    EXPECT_EQ(row.businessName, u"Gimnasio Fuerte"_s);
    EXPECT_EQ(row.businessType, u"gym"_s);
    EXPECT_EQ(row.activeModules, uR"(["memberships","inventory"])"_s);
    EXPECT_EQ(row.cashDenominationBillsJson, u"[50000,20000]"_s);
    EXPECT_EQ(row.cashDenominationCoinsJson, u"[1000,50]"_s);
    EXPECT_EQ(row.cashCountMode, u"simple"_s);
    EXPECT_EQ(row.createdAt, createdAt);
    EXPECT_EQ(row.updatedAt, now);

    advance(60);
    profile().updateBusinessSettings({ModuleKey::quotes}, u""_s, BusinessGiro::otherQuickSale);
    row = *profile().getProfile();
    EXPECT_TRUE(row.onboardingCompleted);
    EXPECT_EQ(row.businessName, u""_s);
    EXPECT_EQ(businessGiroFromStored(row.businessType), BusinessGiro::otherQuickSale);
    EXPECT_EQ(row.activeModules, uR"(["quotes"])"_s);
    EXPECT_EQ(row.cashDenominationBillsJson, u"[50000,20000]"_s);
    EXPECT_EQ(row.updatedAt, now);
    // Three setters ran, and each after the first updated the row it found instead of adding
    // another.
    EXPECT_EQ(count(u"business_profiles"_s), 1);
}
