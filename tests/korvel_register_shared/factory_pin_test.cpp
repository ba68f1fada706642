/*
 * Checks that FactoryPin::ensure keeps one valid PIN in the preferences: a stored PIN that PinHash
 * accepts is returned, anything else is replaced by a new one that is stored. The first two tests
 * work on an ini file in a temporary folder; the last draws from generate without preferences.
 */
#include "korvel_register_shared/factory_pin.h"
#include "korvel_register_shared/pin_hash.h"
#include "korvel_register_shared/preferences.h"
#include "support/temp_folder.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace korvel;

TEST(FactoryPinTest, GeneratedOnceAndKeptAcrossStarts)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("korvel_pos.ini"));
    QString first;
    {
        Preferences preferences(path);
        first = FactoryPin::ensure(preferences);
        EXPECT_EQ(first.size(), 4);
        EXPECT_TRUE(PinHash::isValidPin(first));
        EXPECT_EQ(preferences.stringValue(PreferenceKey::FactoryPin), first);
        EXPECT_EQ(FactoryPin::ensure(preferences), first);
    }
    // The first Preferences object is destroyed by now, so the PIN has to come from the file.
    Preferences reopened(path);
    EXPECT_EQ(FactoryPin::ensure(reopened), first);
}

TEST(FactoryPinTest, AnInvalidStoredPinIsReplacedAndAValidOneKept)
{
    test::TempFolder folder;
    Preferences preferences(folder.filePath(QStringLiteral("korvel_pos.ini")));
    // isValidPin does not trim, so the four digits with a leading space are replaced too.
    for (const QString& invalid : {QString(), QStringLiteral("12a4"), QStringLiteral("123"), QStringLiteral(" 1234")}) {
        preferences.setString(PreferenceKey::FactoryPin, invalid);
        const QString pin = FactoryPin::ensure(preferences);
        EXPECT_TRUE(PinHash::isValidPin(pin)) << invalid.toStdString();
        EXPECT_EQ(preferences.stringValue(PreferenceKey::FactoryPin), pin);
    }
    // Six digits: a valid PIN is kept even when its length is not the four that generate draws.
    preferences.setString(PreferenceKey::FactoryPin, QStringLiteral("735190"));
    EXPECT_EQ(FactoryPin::ensure(preferences), QStringLiteral("735190"));
}

TEST(FactoryPinTest, GeneratedPinsAreFourDigitsAndVary)
{
    QSet<QString> seen;
    for (int draw = 0; draw < 200; ++draw) {
        const QString pin = FactoryPin::generate();
        ASSERT_EQ(pin.size(), 4) << pin.toStdString();
        ASSERT_TRUE(PinHash::isValidPin(pin)) << pin.toStdString();
        seen.insert(pin);
    }
    // 200 uniform draws from 10,000 values repeat a few times at most; a broken generator repeats a lot.
    EXPECT_GT(seen.size(), 180);
}
