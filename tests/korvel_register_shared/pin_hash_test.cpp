/*
 * Checks how PinHash writes, verifies and classifies stored PINs. There are two stored forms: the
 * current one, with algorithm, iteration count, salt and key separated by $, and an older one, the
 * bare hex SHA-256. Either may carry a prefix that marks it temporary. Fixed texts pin down
 * verify, needsRehash and isTemporary, so a change that stops reading stored PINs shows up here;
 * hash is checked by its layout, because its salt differs from call to call.
 */
#include "korvel_register_shared/pin_hash.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Stored forms computed independently (Python's hashlib.pbkdf2_hmac) with the salt bytes 0x00..0x0f.
const QString hash1234
    = QStringLiteral("pbkdf2-sha256$200000$AAECAwQFBgcICQoLDA0ODw==$UCb67joTBPxs1iyVkC1ZY0AXft5NUBiXB9OaJnIOj7o=");
const QString hash0042
    = QStringLiteral("pbkdf2-sha256$200000$AAECAwQFBgcICQoLDA0ODw==$ueuQGmUtyDBBn0yR+0LcNVtOvp2Krps69SlNDDjt4xI=");
// The right PIN and salt, derived with 100,000 iterations and labelled as such.
const QString hash1234With100000
    = QStringLiteral("pbkdf2-sha256$100000$AAECAwQFBgcICQoLDA0ODw==$hp5sg1DFvrCsw5n7qsO2DSIEM4lrJqZHc00NjxWG4fo=");
// SHA-256 of "1234".
const QString legacy1234 = QStringLiteral("03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4");

// Goes in front of either form and is not part of the hash: verify has to skip it before it
// compares.
const QString temporary = QStringLiteral("temporary:");

struct VerifyCase
{
    const char* name;
    QString pin;
    QString stored;
    bool matches;
};

// gtest finds this through argument lookup and prints the row's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const VerifyCase& c, std::ostream* out)
{
    *out << c.name;
}

class PinHashVerifyTest : public testing::TestWithParam<VerifyCase>
{
};

TEST_P(PinHashVerifyTest, Verifies)
{
    EXPECT_EQ(PinHash::verify(GetParam().pin, GetParam().stored), GetParam().matches);
}

const QString p1234 = QStringLiteral("1234");

// The iteration count must be 200000: hash1234With100000 comes from the right PIN and still fails.
// section(u'$', 0, 2) keeps the first three parts, so the key is gone. The older form is compared
// as it stands, and neither its upper-case copy nor its first 63 of 64 digits match. Empty stored
// text matches nothing, not even an empty PIN, so an account without a hash cannot be opened by
// typing nothing.
INSTANTIATE_TEST_SUITE_P(
    StoredForms, PinHashVerifyTest,
    testing::Values(
        VerifyCase {"current form, right PIN", p1234, hash1234, true},
        VerifyCase {"PIN with a leading zero", QStringLiteral("0042"), hash0042, true},
        VerifyCase {"typed PIN with spaces around it", QStringLiteral(" 1234\t "), hash1234, true},
        VerifyCase {"current form, wrong PIN", QStringLiteral("1235"), hash1234, false},
        VerifyCase {"temporary current form", p1234, temporary + hash1234, true},
        VerifyCase {"temporary current form, wrong PIN", QStringLiteral("4321"), temporary + hash1234, false},
        VerifyCase {"another iteration count made from the right PIN", p1234, hash1234With100000, false},
        VerifyCase {"another count written over a 200,000-iteration key", p1234,
                    QString(hash1234).replace(QStringLiteral("200000"), QStringLiteral("100000")), false},
        VerifyCase {"count that is no integer", p1234,
                    QString(hash1234).replace(QStringLiteral("200000"), QStringLiteral("2e5")), false},
        VerifyCase {"three parts", p1234, hash1234.section(u'$', 0, 2), false},
        VerifyCase {"five parts", p1234, hash1234 + QStringLiteral("$AAAA"), false},
        VerifyCase {"salt that is no Base64", p1234,
                    QString(hash1234).replace(QStringLiteral("AAECAwQFBgcICQoLDA0ODw=="), QStringLiteral("!!")), false},
        VerifyCase {"key that is no Base64", p1234, hash1234.section(u'$', 0, 2) + QStringLiteral("$*key*"), false},
        VerifyCase {"older form", p1234, legacy1234, true},
        VerifyCase {"older form, typed with spaces", QStringLiteral(" 1234 "), legacy1234, true},
        VerifyCase {"older form, wrong PIN", QStringLiteral("1235"), legacy1234, false},
        VerifyCase {"temporary older form", p1234, temporary + legacy1234, true},
        VerifyCase {"older form in upper case", p1234, legacy1234.toUpper(), false},
        VerifyCase {"older form cut short", p1234, legacy1234.left(63), false},
        VerifyCase {"empty stored text", p1234, QString(), false},
        VerifyCase {"empty stored text, empty PIN", QString(), QString(), false},
        VerifyCase {"prefix only", p1234, temporary, false}));

} // namespace

TEST(PinHashTest, HashWritesTheCurrentFormThatVerifies)
{
    const QString stored = PinHash::hash(QStringLiteral(" 2468 "));
    // 13 + 6 + 24 + 44 characters for the four parts and 3 separators make 90.
    EXPECT_EQ(stored.size(), 90);
    const QStringList parts = stored.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(parts[1], QStringLiteral("200000"));
    // Base64 writes 16 bytes as 24 characters ending in == and 32 bytes as 44.
    EXPECT_EQ(parts[2].size(), 24);
    EXPECT_TRUE(parts[2].endsWith(QStringLiteral("==")));
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_EQ(parts[3].size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);

    EXPECT_TRUE(PinHash::verify(QStringLiteral("2468"), stored)) << "both hash and verify trim the PIN";
    EXPECT_FALSE(PinHash::needsRehash(stored));
}

TEST(PinHashTest, TemporaryHashHasThePrefixAndEachHashItsOwnSalt)
{
    const QString first = PinHash::hash(QStringLiteral("2468"), true);
    const QString second = PinHash::hash(QStringLiteral("2468"), true);
    // The 10 characters of the prefix and the 90 of the hash.
    EXPECT_EQ(first.size(), 100);
    EXPECT_TRUE(first.startsWith(temporary));
    // The same PIN gives different texts, so comparing two stored texts does not tell whether
    // their PINs are equal.
    EXPECT_NE(first, second);
    EXPECT_TRUE(PinHash::verify(QStringLiteral("2468"), first));
    EXPECT_TRUE(PinHash::isTemporary(first, QStringLiteral("8352")));
}

TEST(PinHashTest, NeedsRehashOnlyWhenNotTheCurrentForm)
{
    // The prefix does not count; what follows it decides. Text without a complete hash, such as
    // the prefix or the algorithm name alone, gives true.
    const struct
    {
        QString stored;
        bool needsRehash;
    } cases[] = {
        {hash1234, false},
        {temporary + hash1234, false},
        {legacy1234, true},
        {temporary + legacy1234, true},
        {QString(), true},
        {temporary, true},
        {QStringLiteral("pbkdf2-sha256"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PinHash::needsRehash(c.stored), c.needsRehash) << c.stored.toStdString();
    }
}

TEST(PinHashTest, TemporaryMeansThePrefixOrTheOlderFormOfTheFactoryPin)
{
    const QString factoryPin = QStringLiteral("8352");
    // The third row has no prefix and is temporary only because it hashes the factory PIN 8352.
    // legacy1234 has the same form but another PIN, so isTemporary cannot decide on the older form
    // without being given the factory PIN.
    const struct
    {
        QString stored;
        bool temporary;
    } cases[] = {
        {temporary + hash1234, true},
        {temporary + legacy1234, true},
        {PinHash::legacyHash(factoryPin), true},
        {legacy1234, false},
        {hash1234, false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PinHash::isTemporary(c.stored, factoryPin), c.temporary) << c.stored.toStdString();
    }
}

TEST(PinHashTest, LegacyHashIsTheHexSha256OfTheTrimmedPin)
{
    EXPECT_EQ(PinHash::legacyHash(QStringLiteral("1234")), legacy1234);
    EXPECT_EQ(PinHash::legacyHash(QStringLiteral("\t1234 ")), legacy1234);
    // ñ is two bytes in UTF-8 and one in Latin-1, so this row tells the encodings apart; digits
    // alone could not.
    EXPECT_EQ(PinHash::legacyHash(QStringLiteral("ñ1234")),
              QStringLiteral("0c55e8f4b9a53e251267b9f3d0b462f68816f3ea01ea5e8f27385a163b898117"))
        << "the PIN is hashed as UTF-8";
}

TEST(PinHashTest, ValidPinIsFourToTwelveAsciiDigits)
{
    // isValidPin does not trim, while hash and verify do, so typed text with spaces around it
    // fails here unless it is trimmed first. The newline row catches a regular expression whose $
    // also matches before a final line break, and the last two rows catch a check with
    // QChar::isDigit, which accepts digits of other scripts.
    const struct
    {
        QString pin;
        bool valid;
    } cases[] = {
        {QStringLiteral("0123"), true},
        {QStringLiteral("123456789012"), true},
        {QStringLiteral("90210"), true},
        {QStringLiteral("123"), false},
        {QStringLiteral("1234567890123"), false},
        {QStringLiteral(" 1234"), false},
        {QStringLiteral("1234 "), false},
        {QStringLiteral("1234\n"), false},
        {QStringLiteral("12a4"), false},
        {QStringLiteral("-123"), false},
        {QString(), false},
        {QStringLiteral("١٢٣٤"), false}, // Arabic-Indic digits
        {QStringLiteral("１２３４"), false}, // full-width digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PinHash::isValidPin(c.pin), c.valid) << '"' << c.pin.toStdString() << '"';
    }
}
