/*
 * Checks the preference store from three sides: the table that describes its keys, the typed reads
 * and writes, and the text that ends up in the INI file. The fixture gives each test its own
 * temporary folder, so no test sees values stored by another. A test writes through one
 * Preferences object, then reads through the same object, looks at the raw text, or opens a copy
 * of the file as a restart would. The failure rules are fixed here too: unreadable text gives the
 * default, a refused write throws and leaves nothing behind, and a key used with the wrong type or
 * user is a logic error.
 */
#include "korvel_register_shared/preferences.h"
#include "support/temp_folder.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace korvel;

namespace {

// Holds the folder that the store files live in. Nothing is created for a test beforehand, so
// path() names a file that does not exist until a store or writeFile() writes it.
class PreferencesTest : public testing::Test
{
protected:
    QString path(const QString& name = QStringLiteral("config/korvel_pos.ini")) const { return _folder.filePath(name); }

    // Puts a file in place before a store opens it. The local QFile closes on return, which
    // flushes the content, so the caller can open the returned path at once.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    // Gives an empty array when the file cannot be opened. A check that some text is present then
    // fails as it should, but a check that text is absent would pass on a missing file, so pair
    // the two.
    QByteArray fileContent(const QString& filePath) const
    {
        QFile file(filePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // QSettings caches each file for the whole process; a copy under a new name is read from its text
    // exactly as the next start of the application would read it.
    QString copyForNextStart(const QString& filePath)
    {
        // The counter makes each copy's name new within the test. That matters twice: QFile::copy
        // refuses to overwrite an existing file, and a name used before could be answered from the
        // QSettings cache.
        const QString copy = path(QStringLiteral("next-start-%1.ini").arg(++_copies));
        EXPECT_TRUE(QFile::copy(filePath, copy));
        return copy;
    }

    test::TempFolder _folder;
    int _copies = 0;
};

} // namespace

// Guards the table against edits that compile but break lookups: a row out of order, a name used
// twice, or a default whose type differs from the one declared for the key.
TEST(PreferenceTableTest, OneRowPerKeyWithUniqueNamesAndDefaultsOfTheirType)
{
    QSet<QString> names;
    int index = 0;
    for (const PreferenceDefinition& definition : Preferences::definitions()) {
        const QString name(definition.name);
        EXPECT_EQ(static_cast<int>(definition.key), index++) << "rows follow the order of PreferenceKey";
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
        // TourSeen is the one key stored per user. Making another key per user changes its stored
        // name, so this line has to change with it.
        EXPECT_EQ(definition.perUser, definition.key == PreferenceKey::TourSeen) << name.toStdString();
        const QVariant& value = definition.defaultValue;
        switch (definition.type) {
        case PreferenceType::Bool:
            EXPECT_EQ(value.typeId(), QMetaType::Bool) << name.toStdString();
            break;
        case PreferenceType::Int:
            // An invalid QVariant is accepted here, as for doubles and strings, because a key of
            // these types may have no default. A Bool key has no such freedom and must state true
            // or false.
            EXPECT_TRUE(!value.isValid() || value.typeId() == QMetaType::Int);
            break;
        case PreferenceType::Double:
            EXPECT_TRUE(!value.isValid() || value.typeId() == QMetaType::Double);
            break;
        case PreferenceType::String:
            EXPECT_TRUE(!value.isValid() || value.typeId() == QMetaType::QString);
            break;
        case PreferenceType::StringList:
            EXPECT_FALSE(value.isValid()) << "an empty list reads as not stored";
            break;
        }
    }
    // After the loop index is the number of rows, so this holds only while SupplierCatalogKeys is
    // the last key. A key added after it needs both a row and a change here.
    EXPECT_EQ(index, static_cast<int>(PreferenceKey::SupplierCatalogKeys) + 1);
    EXPECT_EQ(Preferences::storedName(PreferenceKey::FactoryPin), QStringLiteral("korvel_factory_pin"));
    // A per-user name is the key's name, an underscore and the user id, so each user gets a
    // separate entry in the same file.
    EXPECT_EQ(Preferences::storedName(PreferenceKey::TourSeen, QStringLiteral("u-7")),
              QStringLiteral("korvel_tour_seen_u-7"));
}

TEST_F(PreferencesTest, AnEmptyStoreGivesTheDefaultsAndWritesNothing)
{
    Preferences preferences(path());
    EXPECT_TRUE(preferences.isReadable());
    EXPECT_EQ(preferences.intValue(PreferenceKey::PrinterPaperWidth), 58);
    EXPECT_TRUE(preferences.boolValue(PreferenceKey::AutoRoundingEnabled));
    EXPECT_TRUE(preferences.boolValue(PreferenceKey::AutoRoundingSalesEnabled));
    EXPECT_FALSE(preferences.boolValue(PreferenceKey::PrintingEnabled));
    EXPECT_EQ(preferences.stringValue(PreferenceKey::PricingMethod), QStringLiteral("grossMargin"));
    EXPECT_EQ(preferences.stringValue(PreferenceKey::ThemeAccent), QStringLiteral("classic"));
    EXPECT_EQ(preferences.stringValue(PreferenceKey::VisualMode), QStringLiteral("dark"));
    EXPECT_EQ(preferences.doubleValue(PreferenceKey::SteppedThresholdAmount), 50.0);
    EXPECT_EQ(preferences.doubleValue(PreferenceKey::SteppedBelowMarginPercent), 30.0);
    EXPECT_EQ(preferences.doubleValue(PreferenceKey::SteppedAboveMarginPercent), 20.0);
    EXPECT_FALSE(preferences.boolValue(PreferenceKey::TourSeen, QStringLiteral("local-admin")));
    EXPECT_EQ(preferences.stringValue(PreferenceKey::DeviceId), QString());
    for (const PreferenceDefinition& definition : Preferences::definitions()) {
        // The user must match the kind of key: a per-user key without a user throws, and so does a
        // shared key with one.
        const QString user = definition.perUser ? QStringLiteral("local-admin") : QString();
        EXPECT_FALSE(preferences.contains(definition.key, user)) << QString(definition.name).toStdString();
    }
    // Reading must not create the file, even after every key has been asked for.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(PreferencesTest, EveryTypeSurvivesTheFileUnchanged)
{
    // Each item would be damaged by careless INI writing: a comma separates list items, a leading
    // @ marks an encoded variant in QSettings, and outer blanks are trimmed unless quoted.
    const QStringList overrides {QStringLiteral("cat-1=bakery"), QStringLiteral("cat, 2=produce"),
                                 QStringLiteral("@raw"), QStringLiteral(" espacio ")};
    {
        // The block ends this object's life before the file is copied, so the reader below depends
        // on the file alone.
        Preferences preferences(path());
        preferences.setBool(PreferenceKey::PrintingEnabled, true);
        preferences.setBool(PreferenceKey::AutoRoundingEnabled, false);
        preferences.setInt(PreferenceKey::PrinterPaperWidth, 80);
        preferences.setInt(PreferenceKey::DefaultTaxRateBps, -1600);
        // This value and the 0.1 below are compared for exact equality after the restart, so
        // doubles must be written with enough digits to give back the same bits.
        preferences.setDouble(PreferenceKey::ExchangeRateMxnPerUsd, 17.123456789);
        preferences.setDouble(PreferenceKey::DefaultMarginPercent, 0.1);
        preferences.setString(PreferenceKey::RegisterName, QStringLiteral("Caja 1, planta alta ñandú"));
        preferences.setString(PreferenceKey::PrinterName, QStringLiteral("@Variant(no)"));
        preferences.setString(PreferenceKey::BrandLogoPath, QStringLiteral(" C:\\logos\\tienda.png "));
        preferences.setStringList(PreferenceKey::CategoryDepartmentOverrides, overrides);
        // A list of one item that contains a comma must return as that one item, not as "solo" and
        // "uno".
        preferences.setStringList(PreferenceKey::WeightedInventoryCategoryIds, {QStringLiteral("solo, uno")});
        preferences.setBool(PreferenceKey::TourSeen, true, QStringLiteral("user-1"));
    }
    Preferences next(copyForNextStart(path()));
    EXPECT_TRUE(next.boolValue(PreferenceKey::PrintingEnabled));
    EXPECT_FALSE(next.boolValue(PreferenceKey::AutoRoundingEnabled)) << "a stored false wins over a true default";
    EXPECT_EQ(next.intValue(PreferenceKey::PrinterPaperWidth), 80);
    EXPECT_EQ(next.intValue(PreferenceKey::DefaultTaxRateBps), -1600);
    EXPECT_EQ(next.doubleValue(PreferenceKey::ExchangeRateMxnPerUsd), 17.123456789);
    EXPECT_EQ(next.doubleValue(PreferenceKey::DefaultMarginPercent), 0.1);
    EXPECT_EQ(next.stringValue(PreferenceKey::RegisterName), QStringLiteral("Caja 1, planta alta ñandú"));
    EXPECT_EQ(next.stringValue(PreferenceKey::PrinterName), QStringLiteral("@Variant(no)"));
    EXPECT_EQ(next.stringValue(PreferenceKey::BrandLogoPath), QStringLiteral(" C:\\logos\\tienda.png "));
    EXPECT_EQ(next.stringListValue(PreferenceKey::CategoryDepartmentOverrides), overrides);
    EXPECT_EQ(next.stringListValue(PreferenceKey::WeightedInventoryCategoryIds),
              QStringList {QStringLiteral("solo, uno")});
    EXPECT_TRUE(next.boolValue(PreferenceKey::TourSeen, QStringLiteral("user-1")));
    EXPECT_FALSE(next.boolValue(PreferenceKey::TourSeen, QStringLiteral("user-2")));
    // Looks at the raw text because a read through the same class would not notice a changed name,
    // while files already on disk would lose the value.
    EXPECT_TRUE(fileContent(path()).contains("korvel_tour_seen_user-1=true"));
}

TEST_F(PreferencesTest, TextsThatDoNotReadAsTheKeyTypeGiveTheDefault)
{
    // Each line stands for something a person might type. The keys sit under General, the section
    // QSettings uses for keys without a group.
    const QString file = writeFile(QStringLiteral("hand-edited.ini"),
                                   "[General]\n"
                                   "korvel_printer_paper_width=ancho\n"
                                   "korvel_auto_rounding_enabled=yes\n"
                                   "korvel_stepped_threshold_amount=\n"
                                   "korvel_printing_enabled=true\n"
                                   "korvel_default_margin_percent=35.5\n"
                                   "korvel_weighted_inventory_category_ids=a, b\n");
    Preferences preferences(file);
    EXPECT_EQ(preferences.intValue(PreferenceKey::PrinterPaperWidth), 58);
    EXPECT_FALSE(preferences.contains(PreferenceKey::PrinterPaperWidth));
    // The default is also true, so this line alone cannot show whether "yes" was accepted. The
    // contains() check that follows settles it: the text counts as not stored.
    EXPECT_TRUE(preferences.boolValue(PreferenceKey::AutoRoundingEnabled));
    EXPECT_FALSE(preferences.contains(PreferenceKey::AutoRoundingEnabled));
    EXPECT_EQ(preferences.doubleValue(PreferenceKey::SteppedThresholdAmount), 50.0);
    EXPECT_TRUE(preferences.boolValue(PreferenceKey::PrintingEnabled));
    EXPECT_EQ(preferences.doubleValue(PreferenceKey::DefaultMarginPercent), 35.5);
    // Unquoted text with a comma is split into items and the blank after the comma is dropped, so
    // "a, b" gives "a" and "b".
    EXPECT_EQ(preferences.stringListValue(PreferenceKey::WeightedInventoryCategoryIds),
              (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(PreferencesTest, RemoveAndEmptyListsGoBackToTheDefault)
{
    Preferences preferences(path());
    preferences.setInt(PreferenceKey::PrinterPaperWidth, 80);
    preferences.remove(PreferenceKey::PrinterPaperWidth);
    EXPECT_EQ(preferences.intValue(PreferenceKey::PrinterPaperWidth), 58);
    EXPECT_FALSE(preferences.contains(PreferenceKey::PrinterPaperWidth));

    preferences.setStringList(PreferenceKey::WeightedInventoryCategoryIds, {QStringLiteral("cat-1")});
    // Storing an empty list after a filled one has to remove the earlier entry, otherwise "cat-1"
    // would come back.
    preferences.setStringList(PreferenceKey::WeightedInventoryCategoryIds, {});
    EXPECT_FALSE(preferences.contains(PreferenceKey::WeightedInventoryCategoryIds));
    EXPECT_TRUE(preferences.stringListValue(PreferenceKey::WeightedInventoryCategoryIds).isEmpty());

    preferences.setString(PreferenceKey::LastLoginUserId, QString());
    EXPECT_TRUE(preferences.contains(PreferenceKey::LastLoginUserId)) << "an empty text is still a stored text";
}

TEST_F(PreferencesTest, EachSuccessfulWriteIsAnnounced)
{
    Preferences preferences(path());
    std::vector<std::pair<PreferenceKey, QString>> changes;
    QObject::connect(&preferences, &Preferences::changed, &preferences,
                     [&](PreferenceKey key, const QString& user) { changes.emplace_back(key, user); });
    preferences.setBool(PreferenceKey::TourSeen, true, QStringLiteral("user-1"));
    // DeviceId was never stored, yet its removal is announced as well. The signal reports a write
    // that succeeded, not a value that differs, and carries an empty user for a shared key.
    preferences.remove(PreferenceKey::DeviceId);
    const std::vector<std::pair<PreferenceKey, QString>> expected {{PreferenceKey::TourSeen, QStringLiteral("user-1")},
                                                                   {PreferenceKey::DeviceId, QString()}};
    EXPECT_EQ(changes, expected);
}

TEST_F(PreferencesTest, AFailedWriteThrowsAndTheNextGoodWriteSucceeds)
{
    // A plain file stands where the store needs a folder, so the path below it cannot be created
    // and the write fails on any platform, whatever the rights of the account.
    const QString blocker = writeFile(QStringLiteral("blocker"), "");
    const QString file = blocker + QStringLiteral("/korvel_pos.ini");
    Preferences preferences(file);
    int announced = 0;
    QObject::connect(&preferences, &Preferences::changed, &preferences, [&] { ++announced; });
    EXPECT_THROW(preferences.setString(PreferenceKey::RegisterName, QStringLiteral("Caja 2")), PreferencesError);
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(preferences.contains(PreferenceKey::RegisterName)) << "the refused value is not kept";

    // Swapping the file for a folder of the same name makes the same path writable, so the same
    // Preferences object can be tried again after its failure.
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(blocker));
    EXPECT_NO_THROW(preferences.setInt(PreferenceKey::PrinterPaperWidth, 80));
    EXPECT_TRUE(fileContent(file).contains("korvel_printer_paper_width=80"));
    EXPECT_FALSE(fileContent(file).contains("Caja 2")) << "nor written later with another value";
}

// Damage is reported through isReadable() and not by a throw, so the application can still start.
// One good write then leaves a file that parses, as the copy opened at the end shows.
TEST_F(PreferencesTest, AnUnparsableFileIsReportedButCanBeWrittenAgain)
{
    const QString file = writeFile(QStringLiteral("broken.ini"), "[General\nkorvel_printer_id=\"open\n");
    Preferences preferences(file);
    EXPECT_FALSE(preferences.isReadable());
    EXPECT_NO_THROW(preferences.setString(PreferenceKey::PrinterId, QStringLiteral("printer-1")));
    EXPECT_TRUE(Preferences(copyForNextStart(file)).isReadable());
}

TEST_F(PreferencesTest, MisusedKeysAreProgrammingErrors)
{
    Preferences preferences(path());
    EXPECT_THROW((void)preferences.boolValue(PreferenceKey::PrinterPaperWidth), std::logic_error);
    // The text "true" would read as a Bool, but the setter is judged by the key's declared type
    // and not by the content.
    EXPECT_THROW(preferences.setString(PreferenceKey::PrintingEnabled, QStringLiteral("true")), std::logic_error);
    EXPECT_THROW((void)preferences.boolValue(PreferenceKey::TourSeen), std::logic_error);
    EXPECT_THROW(preferences.setString(PreferenceKey::DeviceId, QStringLiteral("x"), QStringLiteral("user-1")),
                 std::logic_error);
    // The misuse is noticed before anything reaches the disk, so the two refused writes leave no
    // file.
    EXPECT_FALSE(QFile::exists(path()));
}
