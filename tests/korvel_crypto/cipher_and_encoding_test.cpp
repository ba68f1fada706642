/*
 * Holds three wrappers to known answers: AES-256-GCM sealing and opening, X25519 key agreement,
 * and strict Base64 in its standard and URL alphabets. Each group pairs vectors or round trips
 * with inputs that must be turned down. Refusal shows as an empty optional, so the refusal checks
 * test for no value instead of catching an exception. The Base64 cases sit in a table that feeds
 * one parameterized test, while the other tests build their own keys and share no state.
 */
#include "korvel_crypto/aes_gcm.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

using namespace korvel::crypto;

namespace {

// QByteArray::fromHex skips characters that are not hex digits instead of failing, so a mistyped
// literal gives other bytes and shows up only as a failed comparison.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The published AES-GCM test vectors (all-zero key and nonce).
TEST(Aes256Gcm, MatchesPublishedVectorsAndRoundTrips)
{
    const QByteArray key(32, '\0');
    const QByteArray nonce(12, '\0');
    // With nothing to encrypt, the result is the 16-byte tag alone.
    EXPECT_EQ(aes256GcmSeal(key, nonce, {}), hex("530f8afbc74536b9a963b4f1c4cb738b"));
    // Sealed text is the ciphertext followed by the tag: 16 bytes in give 32 bytes out, the tag
    // being the last 16.
    const QByteArray sealed = *aes256GcmSeal(key, nonce, QByteArray(16, '\0'));
    EXPECT_EQ(sealed, hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"));
    EXPECT_EQ(aes256GcmOpen(key, nonce, sealed), QByteArray(16, '\0'));
}

TEST(Aes256Gcm, RefusesEveryChangedByteAndWrongSizes)
{
    const QByteArray key = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const QByteArray nonce = hex("0102030405060708090a0b0c");
    const QByteArray sealed = *aes256GcmSeal(key, nonce, "venta de mostrador");
    // The 18-byte text seals to 34 bytes, so the loop reaches the ciphertext (bytes 0 to 17) as
    // well as the tag (18 to 33).
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        // Each turn starts from the intact bytes, so exactly one bit differs and a wrong
        // acceptance points at one position.
        QByteArray changed = sealed;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_FALSE(aes256GcmOpen(key, nonce, changed)) << "byte " << i;
    }
    // Only the last nonce byte differs, 0d for 0c. Opening needs the very nonce used for sealing.
    EXPECT_FALSE(aes256GcmOpen(key, hex("0102030405060708090a0b0d"), sealed));
    EXPECT_FALSE(aes256GcmSeal(key.left(31), nonce, "x"));
    EXPECT_FALSE(aes256GcmSeal(key, nonce.left(11), "x"));
    // Fifteen bytes are fewer than the tag itself, so there is nothing to split into ciphertext
    // and tag.
    EXPECT_FALSE(aes256GcmOpen(key, nonce, sealed.left(15)));
}

// RFC 7748, section 6.1.
TEST(X25519, AgreesWithPublishedVectorAndFreshPairs)
{
    const QByteArray alice = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray bobPublic = hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    EXPECT_EQ(x25519PublicKey(alice), hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    EXPECT_EQ(x25519SharedSecret(alice, bobPublic),
              hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"));

    const X25519KeyPair one = *x25519GenerateKeyPair();
    const X25519KeyPair two = *x25519GenerateKeyPair();
    // A generator that repeated one pair would still pass the agreement check below; this line
    // catches it.
    EXPECT_NE(one.privateKey, two.privateKey);
    EXPECT_EQ(x25519SharedSecret(one.privateKey, two.publicKey), x25519SharedSecret(two.privateKey, one.publicKey));
}

TEST(X25519, RefusesLowOrderPointsAndWrongSizes)
{
    const X25519KeyPair pair = *x25519GenerateKeyPair();
    EXPECT_FALSE(x25519SharedSecret(pair.privateKey, QByteArray(32, '\0')));
    EXPECT_FALSE(x25519SharedSecret(pair.privateKey, pair.publicKey.left(31)));
    EXPECT_FALSE(x25519SharedSecret(pair.privateKey.left(31), pair.publicKey));
}

struct Base64Case
{
    const char* name;
    QString text;
    bool url;
    // No value means the decoder must refuse the text, which differs from decoding to zero bytes.
    std::optional<QByteArray> bytes;
};

class Base64Strict : public ::testing::TestWithParam<Base64Case>
{
};

TEST_P(Base64Strict, DecodesOnlyTheCanonicalPaddedText)
{
    const Base64Case& c = GetParam();
    EXPECT_EQ(c.url ? base64UrlDecode(c.text) : base64Decode(c.text), c.bytes);
    // Encoding the bytes again must give the same text, which ties each accepted text to a single
    // spelling.
    if (c.bytes) {
        EXPECT_EQ(c.url ? base64UrlEncode(*c.bytes) : base64Encode(*c.bytes), c.text);
    }
}

// Strictness matters most where a lenient decoder would still find bytes. "YQ==" is "a"; "YR=="
// carries the same eight bits but leaves 0001 in the four unused ones, so it is refused. The text
// "+/8=" and its URL form "-_8=" both stand for fb ff, yet each is accepted only by its own
// alphabet.
INSTANTIATE_TEST_SUITE_P(
    Texts, Base64Strict,
    ::testing::Values(Base64Case {"empty", QString(), false, QByteArray()},
                      Base64Case {"padded", QStringLiteral("YWI="), false, QByteArray("ab")},
                      Base64Case {"twoPads", QStringLiteral("YQ=="), false, QByteArray("a")},
                      Base64Case {"standardAlphabet", QStringLiteral("+/8="), false, QByteArray("\xfb\xff")},
                      Base64Case {"urlAlphabet", QStringLiteral("-_8="), true, QByteArray("\xfb\xff")},
                      Base64Case {"urlCharInStandard", QStringLiteral("-_8="), false, std::nullopt},
                      Base64Case {"standardCharInUrl", QStringLiteral("+/8="), true, std::nullopt},
                      Base64Case {"missingPadding", QStringLiteral("YWI"), false, std::nullopt},
                      Base64Case {"paddingInside", QStringLiteral("YQ==YQ=="), false, std::nullopt},
                      Base64Case {"threePads", QStringLiteral("Y==="), false, std::nullopt},
                      Base64Case {"blank", QStringLiteral("YW I="), false, std::nullopt},
                      Base64Case {"lineBreak", QStringLiteral("YWJj\nYWJj"), false, std::nullopt},
                      Base64Case {"unusedBitsSet", QStringLiteral("YR=="), false, std::nullopt},
                      Base64Case {"nonAscii", QStringLiteral("YWÑ="), false, std::nullopt}),
    korvel::test::CaseName());

} // namespace
