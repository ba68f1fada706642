/*
 * Checks that text sealed by the protector can be opened again only with the key file in its
 * folder, using real files in a temporary directory. One test follows a normal round trip and the
 * reuse of the key file, one records the order of disk syncs when the key is first made, and one
 * collects the messages of failed openings. The key file appears with the first protect call, so a
 * test that needs a key has to seal something first.
 */
#include "core/security/secret_protector.h"
#include "korvel_crypto/base64.h"
#include "support/recording_file_operations.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

class SecretProtectorTest : public ::testing::Test
{
protected:
    QString folder() const { return temp.filePath(QStringLiteral("datos")); }

    /** The failure message of @p action, or empty when it did not fail. */
    template <typename Fn> QString failureOf(Fn action)
    {
        // Only StateError is turned into text; any other exception escapes and fails the test. As
        // success gives an empty string, a startsWith check on the prefix also fails when nothing
        // was thrown.
        try {
            action();
        } catch (const StateError& error) {
            return error.message();
        }
        return {};
    }

    test::TempFolder temp;
};

TEST_F(SecretProtectorTest, RoundTripsWithAPrivateKeyFileCreatedOnce)
{
    const SecretProtector protector(folder());
    const QString blob = protector.protect(QStringLiteral("clave-del-dispositivo"));
    EXPECT_FALSE(blob.contains(QStringLiteral("clave")));
    EXPECT_TRUE(crypto::base64Decode(blob)->startsWith("KVP1"));
    EXPECT_EQ(protector.unprotect(blob), QStringLiteral("clave-del-dispositivo"));
    // Sealing the same text twice must give different blobs, so equal secrets can't be recognised
    // by comparing them.
    EXPECT_NE(protector.protect(QStringLiteral("x")), protector.protect(QStringLiteral("x")));

    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions keyPermissions = QFileInfo(protector.keyFilePath()).permissions();
    EXPECT_TRUE(keyPermissions.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(keyPermissions & (others | QFile::ExeOwner));
    EXPECT_FALSE(QFileInfo(folder()).permissions() & others);

    // A second protector on the same folder reuses the key file and opens the blob.
    QFile keyFile(protector.keyFilePath());
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray keyBefore = keyFile.readAll();
    EXPECT_EQ(SecretProtector(folder()).unprotect(blob), QStringLiteral("clave-del-dispositivo"));
    SecretProtector(folder()).protect(QStringLiteral("y"));
    // The first readAll left the position at the end, so without the rewind the second read would
    // return nothing.
    keyFile.seek(0);
    EXPECT_EQ(keyFile.readAll(), keyBefore);
}

TEST_F(SecretProtectorTest, ANewKeyFileAndItsNameAreOnTheDiskBeforeAnySecretIsSealedWithIt)
{
    test::RecordingFileOperations operations(temp.path());
    SecretProtector(folder(), operations).protect(QStringLiteral("x"));
    // Paths are relative to the temporary root. The syncs go from the inside out: the key's bytes,
    // then the folder entry that names the key, then the parent entry that names the new folder.
    // If one were lost in a power cut, the sealed text could no longer be opened.
    EXPECT_TRUE(operations.madeInOrder({QStringLiteral("fsync datos/secret_protector.key"),
                                        QStringLiteral("fsync datos/"), QStringLiteral("fsync ./")}))
        << operations.calls.join(u", ").toStdString();
}

TEST_F(SecretProtectorTest, RefusesBlobsOfAnotherKeyFileTamperingAndAMissingKey)
{
    const SecretProtector protector(folder());
    const QString blob = protector.protect(QStringLiteral("clave"));
    const SecretProtector other(temp.filePath(QStringLiteral("otra")));
    // Gives the second protector a key file of its own. Without it the next check would fail for a
    // missing key and not for a different one.
    other.protect(QStringLiteral("crea su propia clave"));
    const QString prefix = QStringLiteral("No se pudo proteger la clave LAN: ");
    EXPECT_TRUE(failureOf([&] { other.unprotect(blob); }).startsWith(prefix));

    QByteArray bytes = *crypto::base64Decode(blob);
    // Flips the lowest bit of the last byte, the smallest possible change, and keeps the length
    // and the leading KVP1 intact.
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 1);
    EXPECT_TRUE(failureOf([&] { protector.unprotect(crypto::base64Encode(bytes)); }).startsWith(prefix));
    EXPECT_TRUE(failureOf([&] { protector.unprotect(QStringLiteral("no es base64")); }).startsWith(prefix));

    // The protector already used this key, yet must fail once the file is gone, so it can't answer
    // from a copy kept in memory.
    QFile::remove(protector.keyFilePath());
    const QString missing = failureOf([&] { protector.unprotect(blob); });
    EXPECT_TRUE(missing.startsWith(prefix));
    // The prefix itself contains "clave LAN", so the search includes the hyphen to avoid matching
    // it.
    EXPECT_FALSE(missing.contains(QStringLiteral("clave-")));
    // Opening never creates a new key file in place of the lost one.
    EXPECT_FALSE(QFile::exists(protector.keyFilePath()));
}

} // namespace
