/*
 * Runs the hashing, key derivation, random and comparison functions against fixed answers and edge
 * inputs. The tests with tables loop over local rows using EXPECT checks, so one failing row does
 * not hide the next, and each failure message identifies its row. The one-shot hash and the stream
 * are held to the same digests, which ties the two together. Where a function can refuse its
 * input, the refusal is an empty optional.
 */
#include "korvel_crypto/crypto.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Adjacent literals are joined before the call, so a long expected value may be split over two
// source lines.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

// QByteArray takes the count first and the byte second, the reverse of this helper's order.
QByteArray repeated(char byte, int count)
{
    return QByteArray(count, byte);
}

// Both ends are included: rangeFrom(1, 25) gives 25 bytes, 0x01 to 0x19. A first value above the
// last gives an empty array.
QByteArray rangeFrom(int first, int last)
{
    QByteArray bytes;
    // The counter is an int because a char could wrap before passing a last value of 127 or 255,
    // and the loop would not end.
    for (int value = first; value <= last; ++value) {
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

} // namespace

TEST(CryptoTest, Sha256MatchesPublishedVectors)
{
    const struct
    {
        QByteArray message;
        QByteArray digest;
    } cases[] = {
        {"", hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
        {"abc", hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         hex("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1")},
        {repeated('a', 1000000), hex("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0")},
    };
    for (const auto& c : cases) {
        // Only the first 20 bytes go into the message, or a failure on the million-byte row would
        // flood the output.
        EXPECT_EQ(crypto::sha256(c.message), c.digest) << c.message.left(20).constData();
    }
}

TEST(CryptoTest, Sha256StreamGivesTheDigestOfTheWholeWhateverThePieces)
{
    // Same message and digest as the last row of the one-shot test, so the stream must agree with
    // sha256() however the input is cut.
    const QByteArray message = repeated('a', 1000000);
    const QByteArray digest = hex("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Piece sizes that cut inside and across SHA-256's 64-byte blocks, down to single bytes.
    for (const int piece : {1, 63, 64, 65, 4096, 1 << 20}) {
        crypto::Sha256Stream stream;
        // The last piece is shortened to what remains, since sliced() may not reach past the end.
        // Pieces of 63 bytes leave one byte over (15,873 times 63 is 999,999), pieces of 64 fit
        // exactly, and 1 << 20 exceeds the message, so it goes in as a single piece.
        for (qsizetype at = 0; at < message.size(); at += piece)
            stream.add(QByteArrayView(message).sliced(at, std::min<qsizetype>(piece, message.size() - at)));
        EXPECT_EQ(stream.result(), digest) << "pieces of " << piece;
    }
}

TEST(CryptoTest, Sha256StreamStartsAgainOnlyAfterReset)
{
    crypto::Sha256Stream stream;
    // Asking for the result also finishes the stream, even when nothing was added.
    EXPECT_EQ(stream.result(), hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // A finished stream holds nothing: without reset() it gives no second digest.
    stream.add("abc");
    EXPECT_EQ(stream.result(), std::nullopt);
    stream.reset();
    stream.add("ab");
    stream.add("c");
    // This is the digest of "abc" alone, so the bytes added after the stream had finished left no
    // trace, and the cut between "ab" and "c" does not matter.
    EXPECT_EQ(stream.result(), hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// RFC 4231, test cases 1 to 4, 6 and 7 (case 5 checks truncated output, which this wrapper never makes).
TEST(CryptoTest, HmacSha256MatchesRfc4231)
{
    // SHA-256 works on 64-byte blocks, and HMAC first hashes a key longer than that. At 131 bytes
    // this key takes that path, in cases 6 and 7.
    const QByteArray longKey = repeated('\xaa', 131);
    const struct
    {
        // Used only in the failure message.
        const char* name;
        QByteArray key;
        QByteArray data;
        QByteArray tag;
    } cases[] = {
        {"1", repeated('\x0b', 20), "Hi There",
         hex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7")},
        {"2 (key shorter than the output)", "Jefe", "what do ya want for nothing?",
         hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843")},
        {"3", repeated('\xaa', 20), repeated('\xdd', 50),
         hex("773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe")},
        {"4", rangeFrom(1, 25), repeated('\xcd', 50),
         hex("82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b")},
        {"6 (key longer than a block)", longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
         hex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54")},
        {"7 (key and data longer than a block)", longKey,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
         "be hashed before being used by the HMAC algorithm.",
         hex("9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2")},
        {"empty key and data", QByteArray(), QByteArray(),
         hex("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::hmacSha256(c.key, c.data), c.tag) << "case " << c.name;
    }
}

// RFC 7914 section 11 and the widely published PBKDF2-HMAC-SHA256 vectors (same inputs as RFC 6070).
TEST(CryptoTest, Pbkdf2HmacSha256MatchesPublishedVectors)
{
    const struct
    {
        QByteArray password;
        QByteArray salt;
        int iterations;
        // Its size is also the length asked for, so a row needs no separate length field. The rows
        // ask for 64, 32, 40 and 16 bytes: above 32 the derivation must join several HMAC outputs,
        // and below 32 it must cut one short.
        QByteArray key;
    } cases[] = {
        {"passwd", "salt", 1,
         hex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
             "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783")},
        {"Password", "NaCl", 80000,
         hex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
             "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d")},
        {"password", "salt", 1, hex("1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af")},
        {"password", "salt", 2, hex("ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69")},
        {"password", "salt", 4096, hex("c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43")},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         hex("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9")},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, hex("89b69d0516f829893c696226650a8687")},
    };
    // The last row gives its lengths, 9 and 5, because its password and salt contain a zero byte;
    // built from the bare literals they would end at "pass" and "sa". The failure message still
    // prints that password only up to the zero byte.
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::pbkdf2HmacSha256(c.password, c.salt, c.iterations, static_cast<int>(c.key.size())), c.key)
            << c.password.constData() << " / " << c.iterations;
    }
}

// Zero and negative iteration counts and a zero output length are refused with no value, not
// raised to one.
TEST(CryptoTest, Pbkdf2RefusesCountsAndLengthsBelowOne)
{
    EXPECT_FALSE(crypto::pbkdf2HmacSha256("password", "salt", 0, 32));
    EXPECT_FALSE(crypto::pbkdf2HmacSha256("password", "salt", -1, 32));
    EXPECT_FALSE(crypto::pbkdf2HmacSha256("password", "salt", 1, 0));
}

TEST(CryptoTest, RandomBytesHaveTheAskedLengthAndDiffer)
{
    const std::optional<QByteArray> first = crypto::randomBytes(32);
    const std::optional<QByteArray> second = crypto::randomBytes(32);
    // ASSERT ends the test here if either draw failed, since the lines below dereference both.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 32);
    // Two honest 32-byte draws match with a chance of 1 in 2^256, so equality means the source
    // repeats itself.
    EXPECT_NE(*first, *second);
    // Asking for nothing succeeds with an empty array; only a negative count is refused.
    EXPECT_EQ(crypto::randomBytes(0), QByteArray());
    EXPECT_FALSE(crypto::randomBytes(-1));
}

// The unequal rows differ in the last byte, the first byte, the length, or after a zero byte. The
// last kind catches a comparison that treats the data as C strings, which would see "a" on both
// sides.
TEST(CryptoTest, ConstantTimeEqualsComparesLengthAndEveryByte)
{
    const struct
    {
        QByteArray a;
        QByteArray b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"xbc", "abc", false},
        {"abc", "abcd", false},
        {"", "a", false},
        {QByteArray("a\0b", 3), QByteArray("a\0c", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::constantTimeEquals(c.a, c.b), c.equal) << c.a.constData() << " vs " << c.b.constData();
    }
}
