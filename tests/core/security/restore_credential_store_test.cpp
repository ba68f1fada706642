/*
 * Exercises the restore credential store against real files in a temporary folder, replacing the
 * salt, the clock, the rename call or the file operations where a test needs it. Tests build the
 * store through one shared fixture, call it, and where the stored state matters read restore.kvrs
 * back as raw bytes, so the layout on disk is checked along with the answers. Time stands still
 * until a test changes the fixture's now, which the store reads through its clock. The
 * parameterised suites extend the same fixture and run one body for each refused change or damaged
 * record.
 */
#include "core/security/korvel_symmetric.h"
#include "core/security/restore_credential_store.h"
#include "support/recording_file_operations.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

const QByteArray fixedSalt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

class RestoreCredentialStoreTest : public ::testing::Test
{
public:
    // Fills in the fixed salt only when the caller gave none, so derived keys are repeatable. The
    // clock captures this and reads now at each call, so a test can move time under an existing
    // store, and the store must not outlive the fixture.
    RestoreCredentialStore makeStore(RestoreCredentialStore::Seams seams = RestoreCredentialStore::Seams())
    {
        if (!seams.randomSalt)
            seams.randomSalt = [] { return fixedSalt; };
        return RestoreCredentialStore(folder(), Clock([this] { return now; }), std::move(seams));
    }
    QString folder() const { return temp.filePath(QStringLiteral("Korvel POS/Security")); }
    QByteArray record() const
    {
        QFile file(folder() + QStringLiteral("/restore.kvrs"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Returns void because ASSERT_TRUE leaves by a plain return. A failed open therefore ends only
    // this helper, not the test that called it.
    void writeRecord(const QByteArray& bytes) const
    {
        QFile file(folder() + QStringLiteral("/restore.kvrs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The count sits after 6 header bytes, 16 of salt and 32 of derived key: 6 + 16 + 32 = 54. It
    // takes 4 bytes, which puts the lock end at 58. Both readers need a whole record on disk.
    quint32 storedCount() const { return qFromLittleEndian<quint32>(record().constData() + 54); }
    qint64 storedLockEnd() const { return qFromLittleEndian<qint64>(record().constData() + 58); }

    test::TempFolder temp;
    QDateTime now = QDateTime(QDate(2025, 3, 4), QTime(18, 22, 5), Qt::UTC);
};

TEST_F(RestoreCredentialStoreTest, FirstUseWritesThePrivateRecordAndMarker)
{
    RestoreCredentialStore store = makeStore();
    EXPECT_TRUE(store.mustChange());

    // The full record is 6 + 16 + 32 + 12 = 66 bytes. The last 12 are the failure count and the
    // lock end, both zero before any attempt.
    QByteArray expected("KVRC\x01\x01", 6);
    expected += fixedSalt;
    expected += KorvelSymmetric::deriveKeyFromPassword(RestoreCredentialStore::initialCode, fixedSalt);
    expected += QByteArray(12, '\0');
    EXPECT_EQ(record().toHex(), expected.toHex());
    QFile marker(store.markerPath());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), QByteArray(1, '\1'));

    const auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Qt also reports what the current user may do, in the 0x0700 bits. The mask 0x7077 drops
    // those and keeps owner, group and other, so any group or other access makes the comparison
    // fail.
    EXPECT_EQ(QFileInfo(store.recordPath()).permissions() & QFileDevice::Permissions(0x7077), ownerOnlyFile);
    EXPECT_EQ(QFileInfo(store.markerPath()).permissions() & QFileDevice::Permissions(0x7077), ownerOnlyFile);
    EXPECT_EQ(QFileInfo(folder()).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(store.verify(QStringLiteral(" 8352 ")));
    EXPECT_FALSE(QFileInfo::exists(store.recordPath() + QStringLiteral(".tmp")));
    EXPECT_FALSE(QFileInfo::exists(store.recordPath() + QStringLiteral(".previous")));
}

TEST_F(RestoreCredentialStoreTest, TheRecordAndTheMarkerAreSyncedWithTheirFolder)
{
    test::RecordingFileOperations operations(folder());
    RestoreCredentialStore::Seams seams {};
    seams.fileOperations = &operations;
    EXPECT_TRUE(makeStore(seams).mustChange());
    // A rename lasts through a power cut only once its folder is synced, hence a folder sync after
    // the record. The marker has to come later still: a marker on disk without its record is read
    // as a lost record, and the store would then refuse to work.
    EXPECT_TRUE(operations.madeInOrder({QStringLiteral("fsync restore.kvrs.tmp"), QStringLiteral("fsync ./"),
                                        QStringLiteral("fsync restore.initialized"), QStringLiteral("fsync ./")}))
        << operations.calls.join(u", ").toStdString();
}

TEST_F(RestoreCredentialStoreTest, WrongCodesCountUntilTheLockAndTheLockEnds)
{
    RestoreCredentialStore store = makeStore();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(store.verify(QStringLiteral("1111")));
    // Four failures stay below the limit, and the correct code that follows sets the count back to
    // zero, so the next loop starts afresh.
    EXPECT_EQ(storedCount(), 4u);
    EXPECT_TRUE(store.verify(QStringLiteral("8352")));
    EXPECT_EQ(storedCount(), 0u);

    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(store.verify(QStringLiteral("1111")));
    // The fifth failure still returns false instead of throwing. It starts the lock and clears the
    // count in the same write: from 18:22:05, 900 seconds lead to 18:37:05.
    EXPECT_EQ(storedCount(), 0u);
    EXPECT_EQ(storedLockEnd(), now.addSecs(900).toMSecsSinceEpoch());

    const QByteArray locked = record();
    // At 18:37:04, one second before the end, even the correct code is refused by an exception.
    now = now.addSecs(899);
    try {
        store.verify(QStringLiteral("8352"));
        FAIL() << "a locked store verified";
    } catch (const RestoreCredentialLockedException& error) {
        EXPECT_EQ(error.lockedUntil().toMSecsSinceEpoch(), storedLockEnd());
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Demasiados intentos. Intenta después de ")));
    }
    EXPECT_EQ(record(), locked) << "a refused attempt while locked writes nothing";

    // 899 + 2 = 901 seconds puts the clock at 18:37:06, one second past the lock. The wrong code
    // then counts as a first failure, not a sixth, and the old lock end is wiped.
    now = now.addSecs(2);
    EXPECT_FALSE(store.verify(QStringLiteral("1111")));
    EXPECT_EQ(storedCount(), 1u);
    EXPECT_EQ(storedLockEnd(), 0);
    EXPECT_TRUE(store.verify(QStringLiteral("8352")));
}

TEST_F(RestoreCredentialStoreTest, ChangeStoresTheTrimmedCodeAndClearsTheTemporaryFlag)
{
    RestoreCredentialStore store = makeStore();
    store.change(QStringLiteral("8352"), QStringLiteral("  123456  "));
    EXPECT_FALSE(store.mustChange());
    EXPECT_TRUE(store.verify(QStringLiteral("123456")));
    EXPECT_TRUE(store.verify(QStringLiteral(" 123456 ")));
    EXPECT_FALSE(store.verify(QStringLiteral("8352")));
}

struct ChangeRefusal
{
    const char* name;
    const char* current;
    const char* next;
    const char* message;
    // Failures on record after the refusal. A badly formed new code adds none, while a wrong
    // current code adds one, just as a failed verify does.
    quint32 countedFailures;
};

class RestoreCredentialChangeRefusalTest : public RestoreCredentialStoreTest,
                                           public ::testing::WithParamInterface<ChangeRefusal>
{ };

TEST_P(RestoreCredentialChangeRefusalTest, RefusesWithItsMessage)
{
    RestoreCredentialStore store = makeStore();
    // Besides checking the starting state, this call makes sure the initial record exists, which
    // storedCount needs below.
    ASSERT_TRUE(store.mustChange());
    try {
        store.change(QString::fromUtf8(GetParam().current), QString::fromUtf8(GetParam().next));
        FAIL() << "the change was accepted";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(GetParam().message));
    }
    EXPECT_EQ(storedCount(), GetParam().countedFailures);
    EXPECT_TRUE(store.mustChange());
}

// Lengths 3 and 13 lie just outside the accepted 4 to 12. The Arabic-Indic row holds characters
// that Unicode classes as digits, so a check built on QChar::isDigit would let them through; only
// ASCII digits may pass.
INSTANTIATE_TEST_SUITE_P(
    Codes, RestoreCredentialChangeRefusalTest,
    ::testing::Values(ChangeRefusal {"ThreeDigits", "8352", "123", "Usa una clave numérica de 4 a 12 dígitos.", 0},
                      ChangeRefusal {"ThirteenDigits", "8352", "1234567890123", "Usa una clave numérica de 4 a 12 dígitos.", 0},
                      ChangeRefusal {"ALetter", "8352", "12a4", "Usa una clave numérica de 4 a 12 dígitos.", 0},
                      ChangeRefusal {"ArabicIndicDigits", "8352", "١٢٣٤", "Usa una clave numérica de 4 a 12 dígitos.", 0},
                      ChangeRefusal {"WrongCurrentCode", "0000", "123456", "La credencial actual no coincide.", 1}),
    [](const auto& row) { return std::string(row.param.name); });

struct DamagedRecord
{
    const char* name;
    // Works on the fixture from outside the class, which is why the fixture's helpers are public.
    std::function<void(RestoreCredentialStoreTest&)> damage;
};

class RestoreCredentialUnavailableTest : public RestoreCredentialStoreTest,
                                         public ::testing::WithParamInterface<DamagedRecord>
{ };

TEST_P(RestoreCredentialUnavailableTest, EveryOperationRefuses)
{
    RestoreCredentialStore store = makeStore();
    ASSERT_TRUE(store.mustChange());
    GetParam().damage(*this);
    // The same store answered normally a moment ago, so these throws show that it notices the
    // damaged file on a later call and does not rely on what it read before.
    EXPECT_THROW(store.mustChange(), RestoreCredentialUnavailableException);
    EXPECT_THROW(store.verify(QStringLiteral("8352")), RestoreCredentialUnavailableException);
    EXPECT_THROW(store.change(QStringLiteral("8352"), QStringLiteral("1234")), RestoreCredentialUnavailableException);
}

// The rows cover a record one byte short of 66, an unknown version in byte 4, and a missing record
// whose marker remains. In the last case the store must not take the folder for a first use, or
// deleting the file would bring the initial code back.
INSTANTIATE_TEST_SUITE_P(
    Records, RestoreCredentialUnavailableTest,
    ::testing::Values(DamagedRecord {"TruncatedTo65Bytes", [](RestoreCredentialStoreTest& fixture) { fixture.writeRecord(fixture.record().left(65)); }},
                      DamagedRecord {"VersionTwo",
                                     [](RestoreCredentialStoreTest& fixture) {
                                         QByteArray bytes = fixture.record();
                                         bytes[4] = 2;
                                         fixture.writeRecord(bytes);
                                     }},
                      DamagedRecord {"DeletedAfterTheMarker",
                                     [](RestoreCredentialStoreTest& fixture) { QFile::remove(fixture.folder() + QStringLiteral("/restore.kvrs")); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RestoreCredentialStoreTest, AFailedRenameKeepsThePreviousRecord)
{
    ASSERT_TRUE(makeStore().mustChange());
    const QByteArray before = record();
    RestoreCredentialStore::Seams seams;
    // Fails only the step that moves the new record into place. Other renames really happen, so
    // the store can still set the old record aside and restore it.
    seams.rename = [](const QString& from, const QString& to) {
        if (from.endsWith(QStringLiteral(".tmp")))
            return false;
        return QFile::rename(from, to);
    };
    RestoreCredentialStore store = makeStore(seams);
    // A wrong code has to be counted, which needs a write. When that write fails the caller gets
    // an error instead of a plain false, and the old record stays byte for byte with no helper
    // files left.
    EXPECT_THROW(store.verify(QStringLiteral("0000")), KorvelError);
    EXPECT_EQ(record(), before);
    EXPECT_FALSE(QFileInfo::exists(store.recordPath() + QStringLiteral(".tmp")));
    EXPECT_FALSE(QFileInfo::exists(store.recordPath() + QStringLiteral(".previous")));
}

} // namespace
