/*
 * Checks how a register gets its device identifier: a seed comes from machine id files or, failing
 * that, from the host name, the seed is hashed into a short "KV-" id, and that id is kept in the
 * preferences so that later calls return it. The fixture puts id files and preferences under one
 * temporary folder, so the expected ids do not depend on the id files of the machine running the
 * tests. Where a result does depend on the host, the expected value is computed at run time. A
 * separate name-based fallback is tested through environment variables.
 */
#include "korvel_register_shared/device_identity.h"
#include "korvel_register_shared/preferences.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Rebuilds the seed expected when no machine id is usable. Host name and thread count vary by
// machine, so the value is computed instead of written down; a host CAJA1 with 8 threads gives
// "CAJA1|windows|8", the second seed of the short id test.
QString hostSeed()
{
    return QSysInfo::machineHostName() + QStringLiteral("|windows|") + QString::number(QThread::idealThreadCount());
}

/** Machine identifier files and a preferences file in a temporary folder. */
class DeviceIdentityTest : public testing::Test
{
protected:
    // WriteOnly truncates, so reusing a name replaces the earlier content; the loop over seed
    // cases relies on this. The QFile closes when it goes out of scope, which flushes the bytes
    // before a caller opens the returned path.
    QString machineIdFile(const QString& name, const QByteArray& content)
    {
        const QString path = _folder.filePath(name);
        QFile file(path);
        // EXPECT_TRUE and not ASSERT_TRUE, because gtest's fatal assertions return without a value
        // and so do not compile in a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QString missingFile() const { return _folder.filePath(QStringLiteral("missing-machine-id")); }
    QString preferencesPath() const { return _folder.filePath(QStringLiteral("prefs/korvel_pos.ini")); }

    test::TempFolder _folder;
};

/** Sets environment variables for one test and puts the old values back. */
class EnvironmentGuard
{
public:
    void set(const char* name, const QString& value)
    {
        remember(name);
        qputenv(name, value.toUtf8());
    }

    void unset(const char* name)
    {
        remember(name);
        qunsetenv(name);
    }

    ~EnvironmentGuard()
    {
        for (const auto& [name, value] : _saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }

private:
    void remember(const char* name)
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so the
        // separate check is what keeps the two apart: nullopt stands for unset.
        _saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }

    // Keeps the name pointers without copying their text, so names passed in must outlive the
    // guard, as string literals do.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> _saved;
};

} // namespace

TEST(DeviceIdentityShortIdTest, DerivesKvAndTenUpperCaseHexDigits)
{
    // Expected values computed independently: "KV-" + upper(sha256("caja:v1:korvel_pos:" + seed)[:10]).
    const struct
    {
        QString seed;
        QString id;
    } cases[] = {
        {QStringLiteral("4c4c4544004d3510804bb7c04f4d3732"), QStringLiteral("KV-6DC1318D6B")},
        {QStringLiteral("CAJA1|windows|8"), QStringLiteral("KV-CCBF6646DD")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceIdentity::shortIdFromSeed(c.seed), c.id) << c.seed.toStdString();
    }
}

// A machine id counts as usable after trimming, lowercasing and skipping a "UUID" heading line;
// blank content and an all-f value, dashed or plain, do not. An unusable file passes the turn to
// the next in the list, and the host seed is used once none is left.
TEST_F(DeviceIdentityTest, HardwareSeedUsesAUsableMachineIdOrElseTheHostName)
{
    const QString machineId = QStringLiteral("4c4c4544004d3510804bb7c04f4d3732");
    const struct
    {
        const char* name;
        QByteArray first;
        QByteArray second;
        QString seed;
    } cases[] = {
        {"plain value with a newline", "4c4c4544004d3510804bb7c04f4d3732\n", "", machineId},
        {"upper case", "4C4C4544004D3510804BB7C04F4D3732", "", machineId},
        {"heading line above the value", "UUID\r\n  4C4C4544004D3510804BB7C04F4D3732  \r\n", "", machineId},
        {"all-f placeholder, dashed", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\n", "", hostSeed()},
        {"all-f placeholder, plain", "ffffffffffffffffffffffffffffffff", "", hostSeed()},
        {"blank first file, usable second", " \n", "4c4c4544004d3510804bb7c04f4d3732", machineId},
        {"placeholder first, usable second", "ffffffffffffffffffffffffffffffff", "4C4C4544004D3510804BB7C04F4D3732",
         machineId},
        {"both blank", "", "\n", hostSeed()},
    };
    for (const auto& c : cases) {
        // Both files are written again for each case under the same two names, so nothing carries
        // over from the case before.
        const QStringList files {machineIdFile(QStringLiteral("first"), c.first),
                                 machineIdFile(QStringLiteral("second"), c.second)};
        EXPECT_EQ(DeviceIdentity::hardwareSeed(files), c.seed) << c.name;
    }
    EXPECT_EQ(DeviceIdentity::hardwareSeed({missingFile()}), hostSeed()) << "no readable file";
    EXPECT_EQ(DeviceIdentity::hardwareSeed({}), hostSeed());
}

TEST_F(DeviceIdentityTest, ResolveDerivesStoresOnceAndThenKeepsTheStoredValue)
{
    const QStringList files {machineIdFile(QStringLiteral("machine-id"), "4c4c4544004d3510804bb7c04f4d3732\n")};
    {
        // Destroyed at the end of this block, so the object opened later on the same path has to
        // find the id in the file and not in this object's memory.
        Preferences preferences(preferencesPath());
        EXPECT_EQ(DeviceIdentity::resolve(preferences, files), QStringLiteral("KV-6DC1318D6B"));
        EXPECT_EQ(preferences.stringValue(PreferenceKey::DeviceId), QStringLiteral("KV-6DC1318D6B"));
    }
    // The hardware answer changes later: the installation keeps its identifier.
    const QStringList otherFiles {machineIdFile(QStringLiteral("other"), "0123456789abcdef0123456789abcdef")};
    Preferences reopened(preferencesPath());
    // The other machine id would hash to a different short id, so getting the first one back shows
    // that the stored value wins over the hardware.
    EXPECT_EQ(DeviceIdentity::resolve(reopened, otherFiles), QStringLiteral("KV-6DC1318D6B"));
}

TEST_F(DeviceIdentityTest, StoredValueIsReturnedUnchangedAndAnEmptyOneIsReplaced)
{
    const QStringList files {machineIdFile(QStringLiteral("machine-id"), "4c4c4544004d3510804bb7c04f4d3732")};
    Preferences preferences(preferencesPath());

    // Deliberately not of the "KV-" form: a stored value is returned whatever its shape, without a
    // format check.
    preferences.setString(PreferenceKey::DeviceId, QStringLiteral("caja-mostrador"));
    EXPECT_EQ(DeviceIdentity::resolve(preferences, files), QStringLiteral("caja-mostrador"));

    // An empty stored value counts as none, so the id is derived again and written back, as the
    // last check confirms.
    preferences.setString(PreferenceKey::DeviceId, QString());
    EXPECT_EQ(DeviceIdentity::resolve(preferences, files), QStringLiteral("KV-6DC1318D6B"));
    EXPECT_EQ(preferences.stringValue(PreferenceKey::DeviceId), QStringLiteral("KV-6DC1318D6B"));
}

TEST_F(DeviceIdentityTest, ResolveFailsWhenThePreferencesCannotBeReadOrWritten)
{
    // A usable machine id, so the exceptions below come from the preferences and not from a lack
    // of hardware data.
    const QStringList files {machineIdFile(QStringLiteral("machine-id"), "4c4c4544004d3510804bb7c04f4d3732")};

    // Neither the section bracket nor the quote is closed. The constructor stands outside
    // EXPECT_THROW, so the error must surface in resolve; a new id is not quietly derived over a
    // file that cannot be read.
    const QString unparsable = machineIdFile(QStringLiteral("broken.ini"), "[General\nkorvel_device_id=\"KV-\n");
    Preferences broken(unparsable);
    EXPECT_THROW(DeviceIdentity::resolve(broken, files), PreferencesError);

    // A regular file where the preferences folder should be: nothing can be written below it.
    const QString blocker = machineIdFile(QStringLiteral("blocker"), "");
    Preferences unwritable(blocker + QStringLiteral("/korvel_pos.ini"));
    EXPECT_THROW(DeviceIdentity::resolve(unwritable, files), PreferencesError);
}

TEST(DeviceIdentityFallbackTest, JoinsComputerAndUserNamesWithPlaceholders)
{
    EXPECT_EQ(DeviceIdentity::fallbackFrom(QStringLiteral("CAJA1"), QStringLiteral("maria")),
              QStringLiteral("fallback-CAJA1-maria"));
    EXPECT_EQ(DeviceIdentity::fallbackFrom(QString(), QStringLiteral("maria")), QStringLiteral("fallback-local-maria"));
    EXPECT_EQ(DeviceIdentity::fallbackFrom(QStringLiteral("CAJA1"), QString()), QStringLiteral("fallback-CAJA1-user"));
    EXPECT_EQ(DeviceIdentity::fallbackFrom(QString(), QString()), QStringLiteral("fallback-local-user"));
}

// USER is set beside USERNAME with another name, so the first check also proves that USERNAME has
// precedence. With both Windows names gone, the host name and USER take over.
TEST(DeviceIdentityFallbackTest, ReadsWindowsNamesFirstThenTheHostNameAndUser)
{
    EnvironmentGuard environment;
    environment.set("COMPUTERNAME", QStringLiteral("CAJA1"));
    environment.set("USERNAME", QStringLiteral("maria"));
    environment.set("USER", QStringLiteral("pedro"));
    EXPECT_EQ(DeviceIdentity::fallback(), QStringLiteral("fallback-CAJA1-maria"));

    environment.unset("COMPUTERNAME");
    environment.unset("USERNAME");
    EXPECT_EQ(DeviceIdentity::fallback(),
              DeviceIdentity::fallbackFrom(QSysInfo::machineHostName(), QStringLiteral("pedro")));

    environment.unset("USER");
    // Just the ending is compared, because the middle part is the real host name.
    EXPECT_TRUE(DeviceIdentity::fallback().endsWith(QStringLiteral("-user")));
}
