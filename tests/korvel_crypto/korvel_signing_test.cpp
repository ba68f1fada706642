/*
 * Checks Ed25519 verification with two published key and signature pairs and with altered forms of
 * them. Each row of the table gives a message, a public key, a signature and the expected verdict,
 * and one parameterized test passes them to KorvelSigning::verify. The verdict is a plain bool, so
 * inputs of the wrong size must come back false just like a wrong signature.
 */
#include "korvel_crypto/korvel_signing.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

using namespace korvel::crypto;

namespace {

// RFC 8032, section 7.1, test 1 (empty message) and test 2 (one byte).
const QByteArray publicKey1 = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
// An Ed25519 signature is 64 bytes: an encoded point in the first 32, then a scalar in the last
// 32.
const QByteArray signature1 = QByteArray::fromHex(
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
    "655141438e7a100b");
const QByteArray publicKey2 = QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
// One byte of value 0x72, not the two characters "72".
const QByteArray message2 = QByteArray::fromHex("72");
const QByteArray signature2 = QByteArray::fromHex(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb0"
    "0d291612bb0c00");

// Takes the array by value, so the shared constants stay intact for the other rows. The index must
// lie inside the array.
QByteArray flipped(QByteArray bytes, int index)
{
    bytes[index] = static_cast<char>(bytes[index] ^ 0x01);
    return bytes;
}

struct SigningCase
{
    const char* name;
    QByteArray message;
    QByteArray publicKey;
    QByteArray signature;
    bool valid;
};

class Ed25519Verification : public ::testing::TestWithParam<SigningCase>
{
};

TEST_P(Ed25519Verification, AcceptsOnlyTheSignatureOfThatMessageUnderThatKey)
{
    const SigningCase& c = GetParam();
    EXPECT_EQ(KorvelSigning::verify(c.message, c.publicKey, c.signature), c.valid);
}

// Each refused row starts from a valid pair and spoils one part, except the last, which empties
// both key and signature. Index 10 falls in the point half of the signature and index 40 in the
// scalar half, so both halves are shown to count. The size rows miss by one byte: a 31-byte key,
// and signatures of 65 and 63 bytes.
INSTANTIATE_TEST_SUITE_P(
    Rfc8032, Ed25519Verification,
    ::testing::Values(SigningCase {"emptyMessage", {}, publicKey1, signature1, true},
                      SigningCase {"oneByteMessage", message2, publicKey2, signature2, true},
                      SigningCase {"otherMessage", QByteArray("x"), publicKey1, signature1, false},
                      SigningCase {"otherKey", message2, publicKey1, signature2, false},
                      SigningCase {"flippedSignatureByte", message2, publicKey2, flipped(signature2, 10), false},
                      SigningCase {"flippedScalarByte", message2, publicKey2, flipped(signature2, 40), false},
                      SigningCase {"shortKey", message2, publicKey2.left(31), signature2, false},
                      SigningCase {"longSignature", message2, publicKey2, signature2 + '\0', false},
                      SigningCase {"shortSignature", message2, publicKey2, signature2.left(63), false},
                      SigningCase {"emptyKeyAndSignature", message2, {}, {}, false}),
    korvel::test::CaseName());

} // namespace
