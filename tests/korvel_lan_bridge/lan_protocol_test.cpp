/*
 * Pins down the formats of the LAN protocol: signatures, sealed texts, pairing codes, sealed
 * device keys, JSON records and label rules. Fixed expected values guard what both ends must
 * compute alike, while round trips and inequalities cover results that contain fresh randomness.
 * Tests that need labels share one constant set. Refusals are checked by exception type:
 * KorvelLanCryptoError for texts that do not open, KorvelJsonFormatError for requests of the wrong
 * shape. The two parameterised suites take their rows from the table that follows each.
 */
#include "korvel_crypto/aes_gcm.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/korvel_lan_protocol.h"
#include "korvel_lan_bridge/korvel_lan_records.h"
#include "support/case_name.h"
#include "support/lan_labels_for_tests.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

const KorvelLanLabels labels = test::lanLabelsForTests();

// Expected values from: printf '1700000000000\nQUJD' | openssl dgst -sha256 -hmac 'clave-compartida'
TEST(LanSignature, IsHmacOfTimestampLineFeedAndBodyInLowerCaseHex)
{
    EXPECT_EQ(korvelLanSignature(u"clave-compartida", u"1700000000000", u"QUJD"),
              u"aac8e8ed261bb2c0c9185cc76f9869bf0cb25d9b85802688bfc3853f14a2f9d1");
    // The timestamp is signed as sent: "+1700000000000" is the same number but another text.
    EXPECT_NE(korvelLanSignature(u"clave-compartida", u"+1700000000000", u"QUJD"),
              korvelLanSignature(u"clave-compartida", u"1700000000000", u"QUJD"));
}

TEST(LanEncryption, EmptyPlaintextIsFortyCharactersAndRoundTrips)
{
    const QString sealed = korvelLanEncrypt(labels, u"secreto", u"");
    // Base64 of 12 nonce bytes, no ciphertext and a 16-byte tag: 28 bytes make ten groups of four,
    // hence 40 characters.
    EXPECT_EQ(sealed.size(), 40);
    EXPECT_EQ(korvelLanDecrypt(labels, u"secreto", sealed), QString());
    const QString text = QStringLiteral("{\"ok\":true,\"nombre\":\"Pañales ñ\"}");
    EXPECT_EQ(korvelLanDecrypt(labels, u"secreto", korvelLanEncrypt(labels, u"secreto", text)), text);
    // Each sealing draws a new nonce, so equal inputs must not give equal texts.
    EXPECT_NE(korvelLanEncrypt(labels, u"secreto", text), korvelLanEncrypt(labels, u"secreto", text));
}

TEST(LanEncryption, RefusesOtherSecretTamperingShortAndMalformedTexts)
{
    const QString sealed = korvelLanEncrypt(labels, u"secreto", u"hola");
    const QByteArray bytes = *crypto::base64Decode(sealed);
    // 27 bytes is one less than nonce and tag need together; the trailing blank shows that the
    // Base64 is read strictly, without trimming.
    QStringList refused {korvelLanEncrypt(labels, u"otro", u"hola"), crypto::base64Encode(bytes.left(27)),
                         QStringLiteral("no es base64"), sealed + u' '};
    // The sealed "hola" is 12 + 4 + 16 = 32 bytes, so offsets 0, 13 and 31 fall in the three
    // parts.
    for (const qsizetype at : {qsizetype(0), qsizetype(13), bytes.size() - 1}) { // nonce, ciphertext, tag
        QByteArray changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x40);
        refused.append(crypto::base64Encode(changed));
    }
    for (const QString& text : refused)
        EXPECT_THROW(korvelLanDecrypt(labels, u"secreto", text), KorvelLanCryptoError) << qPrintable(text);

    KorvelLanLabels otherLabels = labels;
    // right(19) drops the first three of 22 characters and so keeps a well-formed label; the
    // refusal has to come from its text, not from its length.
    otherLabels.aead = QStringLiteral("otra-etiqueta-aead:v1:").right(19);
    EXPECT_THROW(korvelLanDecrypt(otherLabels, u"secreto", sealed), KorvelLanCryptoError);
}

TEST(LanEncryption, RefusesPlaintextThatIsNotUtf8)
{
    // Sealed by hand so that the plaintext bytes are not UTF-8.
    const QByteArray nonce(12, '\x07');
    // 0xff and 0xfe never occur in UTF-8, so no strict decoder can accept this plaintext. The
    // nonce goes in front because korvelLanDecrypt expects it there.
    const QByteArray sealed = *crypto::aes256GcmSeal(korvelLanKey(labels, u"secreto"), nonce, "\xff\xfe");
    EXPECT_THROW(korvelLanDecrypt(labels, u"secreto", crypto::base64Encode(nonce + sealed)), KorvelLanCryptoError);
}

struct CodeCase
{
    const char* name;
    QByteArray digest;
    QString code;
};

class PairingCode : public ::testing::TestWithParam<CodeCase>
{
};

TEST_P(PairingCode, TakesTheFirstThreeBytesModuloAMillion)
{
    EXPECT_EQ(korvelLanPairingCode(GetParam().digest), GetParam().code);
}

// 0x123456 is 1193046 and leaves 193046; 0xffffff is 16777215 and leaves 777215; 0x00002a is 42
// and is padded to six digits. The fourth byte of each digest must have no influence.
INSTANTIATE_TEST_SUITE_P(Digests, PairingCode,
                         ::testing::Values(CodeCase {"aboveMillion", QByteArray::fromHex("123456ff"), u"193 046"_s},
                                           CodeCase {"allOnes", QByteArray::fromHex("ffffff00"), u"777 215"_s},
                                           CodeCase {"leadingZeros", QByteArray::fromHex("00002a99"), u"000 042"_s}),
                         korvel::test::CaseName());

TEST(PairingFingerprint, DependsOnEveryInputAndHasTheBlankInTheMiddle)
{
    const QString code = korvelLanPairingFingerprint(labels, u"korvel_inventory", u"device-0123456789", u"QUJD");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{3} \\d{3}$")).match(code).hasMatch());
    EXPECT_EQ(code, korvelLanPairingFingerprint(labels, u"korvel_inventory", u"device-0123456789", u"QUJD"));
    EXPECT_NE(code, korvelLanPairingFingerprint(labels, u"korvel_holvano", u"device-0123456789", u"QUJD"));
}

TEST(DeviceKey, IsPaddedBase64UrlOf32RandomBytes)
{
    const QString key = korvelLanGenerateDeviceKey();
    // 32 bytes take eleven groups of four; the last group holds two bytes and therefore ends in
    // one '='.
    EXPECT_EQ(key.size(), 44);
    EXPECT_TRUE(key.endsWith(u'='));
    EXPECT_EQ(crypto::base64UrlDecode(key)->size(), 32);
    EXPECT_NE(key, korvelLanGenerateDeviceKey());
}

TEST(DeviceKeySealing, OpensOnlyForTheDeviceThatAskedAndDiffersEveryTime)
{
    const crypto::X25519KeyPair device = *crypto::x25519GenerateKeyPair();
    const QString publicKey = crypto::base64Encode(device.publicKey);
    const QString deviceKey = korvelLanGenerateDeviceKey();
    const KorvelLanPairingBundle one
        = korvelLanSealDeviceKey(labels, u"korvel_inventory", publicKey, u"device-0123456789", deviceKey);
    const KorvelLanPairingBundle two
        = korvelLanSealDeviceKey(labels, u"korvel_inventory", publicKey, u"device-0123456789", deviceKey);
    EXPECT_NE(one.serverPublicKey, two.serverPublicKey);
    EXPECT_EQ(korvelLanUnsealDeviceKey(labels, u"korvel_inventory", u"device-0123456789", device.privateKey, one),
              deviceKey);
    EXPECT_EQ(korvelLanUnsealDeviceKey(labels, u"korvel_inventory", u"device-0123456789", device.privateKey, two),
              deviceKey);
    // The device id is bound into the sealing: even the right private key fails under another id.
    EXPECT_THROW(korvelLanUnsealDeviceKey(labels, u"korvel_inventory", u"device-9999999999", device.privateKey, one),
                 KorvelLanCryptoError);
    const crypto::X25519KeyPair stranger = *crypto::x25519GenerateKeyPair();
    EXPECT_THROW(korvelLanUnsealDeviceKey(labels, u"korvel_inventory", u"device-0123456789", stranger.privateKey, one),
                 KorvelLanCryptoError);
}

TEST(DeviceKeySealing, RefusesKeysThatGiveNoAgreement)
{
    for (const QString& key : {crypto::base64Encode(QByteArray(32, '\0')), crypto::base64Encode(QByteArray(31, 'a')),
                               QStringLiteral("no-base64")}) {
        // EXPECT_THROW would check only the type; the catch also compares the message, which has
        // to be the same for all three keys.
        try {
            korvelLanSealDeviceKey(labels, u"korvel_inventory", key, u"device-0123456789", u"clave");
            ADD_FAILURE() << qPrintable(key);
        } catch (const KorvelLanException& error) {
            EXPECT_EQ(error.message(), u"Clave pública de dispositivo inválida");
        }
    }
}

// One row of the request table. For rows with valid set to false, requestId and payloadSize are
// never read.
struct RequestCase
{
    const char* name;
    QString json;
    QString requestId;
    qsizetype payloadSize;
    bool valid;
};

class RequestFromJson : public ::testing::TestWithParam<RequestCase>
{
};

TEST_P(RequestFromJson, ReadsTextFormsAndAnObjectPayload)
{
    const RequestCase& c = GetParam();
    const KorvelJsonObject json = decodeKorvelJson(c.json);
    if (!c.valid) {
        // Decoding ran outside the expectation, so the text must be valid JSON and the conversion
        // alone has to throw.
        EXPECT_THROW(KorvelLanRequest::fromJson(json), KorvelJsonFormatError);
        return;
    }
    const KorvelLanRequest request = KorvelLanRequest::fromJson(json);
    EXPECT_EQ(request.requestId, c.requestId);
    EXPECT_EQ(request.payload.size(), c.payloadSize);
}

// A numeric id becomes its text, a missing id becomes empty, and an absent or null payload counts
// as an empty object. A list is refused even when empty.
INSTANTIATE_TEST_SUITE_P(
    Records, RequestFromJson,
    ::testing::Values(RequestCase {"numberId", u"{\"requestId\":17,\"action\":\"ping\",\"capability\":\"inventory\"}"_s,
                                   u"17"_s, 0, true},
                      RequestCase {"nullPayload", u"{\"requestId\":\"a\",\"payload\":null}"_s, u"a"_s, 0, true},
                      RequestCase {"objectPayload", u"{\"requestId\":\"a\",\"payload\":{\"x\":1,\"y\":[]}}"_s, u"a"_s,
                                   2, true},
                      RequestCase {"missingId", u"{\"action\":\"ping\"}"_s, QString(), 0, true},
                      RequestCase {"listPayload", u"{\"requestId\":\"a\",\"payload\":[]}"_s, {}, 0, false},
                      RequestCase {"textPayload", u"{\"requestId\":\"a\",\"payload\":\"x\"}"_s, {}, 0, false}),
    korvel::test::CaseName());

TEST(LanResponse, SerialisesTheThreeKeysInOrder)
{
    EXPECT_EQ(toCompactJson(KorvelLanResponse::success({{u"pong"_s, true}}).toJson()),
              u"{\"ok\":true,\"data\":{\"pong\":true},\"error\":null}");
    EXPECT_EQ(toCompactJson(KorvelLanResponse::failure(u"Sin permiso"_s).toJson()),
              u"{\"ok\":false,\"data\":{},\"error\":\"Sin permiso\"}");
    // The capabilities go in as z, b and must come out sorted.
    EXPECT_EQ(toCompactJson(KorvelLanIdentity {u"a"_s, u"A"_s, {u"z"_s, u"b"_s}}.toJson()),
              u"{\"appId\":\"a\",\"appName\":\"A\",\"capabilities\":[\"b\",\"z\"]}");
}

TEST(LanLabels, AcceptOnlyNineteenPrintableCharactersEndingInVersion)
{
    EXPECT_TRUE(labels.isValid());
    // Each refused label breaks one rule: the first has 9 characters, the others have 19 and fail
    // by their ending, a tab or a letter outside ASCII.
    EXPECT_FALSE(KorvelLanLabels::isValidLabel(u"corta:v1:"));
    EXPECT_FALSE(KorvelLanLabels::isValidLabel(u"diecinueve-letra:v2"));
    EXPECT_FALSE(KorvelLanLabels::isValidLabel(u"con\ttabulador-x:v1:"));
    EXPECT_FALSE(KorvelLanLabels::isValidLabel(u"con-eñe-en-medi:v1:"));
}

} // namespace
