/*
 * Signs messages, encrypts texts under a secret and hands a newly approved device its key through
 * an X25519 agreement. The functions keep no state; labels, ids and secrets come in as arguments.
 * Sealing makes a host key pair, derives a wrapping secret from the agreement and encrypts the
 * device key under it; unsealing reaches the same secret from the device's private key and
 * decrypts. Both sides must therefore use the same labels, app id and device id, or the keys
 * differ and the tag does not match.
 */
#include "korvel_lan_bridge/korvel_lan_protocol.h"

#include "korvel_crypto/aes_gcm.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/crypto.h"
#include "korvel_crypto/x25519.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"

#include <QStringDecoder>

namespace korvel {

namespace {

// An encrypted empty text is nonce and tag alone, 12 + 16 = 28 bytes, so anything shorter cannot
// be a whole message.
constexpr int minimumMessageSize = crypto::gcmNonceSize + crypto::gcmTagSize;

// Turns the empty result of a failed primitive into an exception, so callers can use the bytes
// without a check of their own.
QByteArray required(std::optional<QByteArray> value, const char* what)
{
    if (!value)
        throw KorvelLanCryptoError(QStringLiteral("Falla criptográfica: ") + QString::fromLatin1(what));
    return std::move(*value);
}

QString strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw KorvelLanCryptoError(QStringLiteral("Texto cifrado inválido"));
    return text;
}

// The parts are joined with nothing between them: a separator must be passed as a part, and
// changing the order changes the digest.
QByteArray digestOf(std::initializer_list<QByteArrayView> parts)
{
    QByteArray message;
    for (QByteArrayView part : parts)
        message.append(part);
    return required(crypto::sha256(message), "sha256");
}

} // namespace

KorvelJsonObject KorvelLanPairingBundle::toJson() const
{
    return {{QStringLiteral("serverPublicKey"), serverPublicKey}, {QStringLiteral("sealedDeviceKey"), sealedDeviceKey}};
}

QString korvelLanSignature(QStringView secret, QStringView timestamp, QStringView body)
{
    QByteArray message = timestamp.toUtf8();
    // The line feed fixes where the timestamp ends: "12" with "3x" and "123" with "x" would
    // otherwise sign the same bytes.
    message.append('\n');
    message.append(body.toUtf8());
    const QByteArray tag = required(crypto::hmacSha256(secret.toUtf8(), message), "hmac");
    return QString::fromLatin1(tag.toHex());
}

QByteArray korvelLanKey(const KorvelLanLabels& labels, QStringView secret)
{
    return digestOf({labels.aead.toUtf8(), secret.toUtf8()});
}

QString korvelLanEncrypt(const KorvelLanLabels& labels, QStringView secret, QStringView plaintext)
{
    // The AES key is the same on each call with the same secret, and GCM must not use a nonce
    // twice under one key, so the nonce is drawn anew here.
    const QByteArray nonce = required(crypto::randomBytes(crypto::gcmNonceSize), "random");
    const QByteArray sealed
        = required(crypto::aes256GcmSeal(korvelLanKey(labels, secret), nonce, plaintext.toUtf8()), "aes-gcm");
    return crypto::base64Encode(nonce + sealed);
}

QString korvelLanDecrypt(const KorvelLanLabels& labels, QStringView secret, QStringView encrypted)
{
    const std::optional<QByteArray> bytes = crypto::base64Decode(encrypted);
    // The size check must come before the view is split, because first() and sliced() require that
    // many bytes to be there.
    if (!bytes || bytes->size() < minimumMessageSize)
        throw KorvelLanCryptoError(QStringLiteral("Texto cifrado inválido"));
    const QByteArrayView view(*bytes);
    // The tag stays at the end of the second part, just as korvelLanEncrypt() joined it.
    const std::optional<QByteArray> plain = crypto::aes256GcmOpen(
        korvelLanKey(labels, secret), view.first(crypto::gcmNonceSize), view.sliced(crypto::gcmNonceSize));
    if (!plain)
        throw KorvelLanCryptoError(QStringLiteral("Texto cifrado inválido"));
    return strictUtf8(*plain);
}

QString korvelLanPairingCode(const QByteArray& digest)
{
    // Going through quint8 keeps bytes from 0x80 up positive where char is signed. The digest must
    // hold at least three bytes.
    const auto byte = [&digest](int i) { return static_cast<quint32>(static_cast<quint8>(digest.at(i))); };
    // Bytes 0x12 0x34 0x56 give 18·65536 + 52·256 + 86 = 1193046, whose remainder 193046 is shown
    // as "193 046". A remainder of 42 is padded to "000 042".
    const quint32 v = byte(0) * 65536 + byte(1) * 256 + byte(2);
    const QString digits = QStringLiteral("%1").arg(v % 1'000'000, 6, 10, QLatin1Char('0'));
    return digits.left(3) + u' ' + digits.right(3);
}

QString korvelLanPairingFingerprint(const KorvelLanLabels& labels, QStringView appId, QStringView deviceId,
                                    QStringView publicKey)
{
    // The public key is hashed as the text it was sent in, not as decoded bytes, so both sides
    // must use the identical Base64 text.
    return korvelLanPairingCode(
        digestOf({labels.pairing.toUtf8(), appId.toUtf8(), ":", deviceId.toUtf8(), ":", publicKey.toUtf8()}));
}

QString korvelLanGenerateDeviceKey()
{
    return crypto::base64UrlEncode(required(crypto::randomBytes(32), "random"));
}

QString korvelLanWrappingKey(const KorvelLanLabels& labels, QStringView appId, QStringView deviceId,
                             const QByteArray& sharedSecret)
{
    return crypto::base64UrlEncode(
        digestOf({labels.wrap.toUtf8(), appId.toUtf8(), ":", deviceId.toUtf8(), ":", sharedSecret}));
}

KorvelLanPairingBundle korvelLanSealDeviceKey(const KorvelLanLabels& labels, QStringView appId, QStringView publicKey,
                                              QStringView deviceId, QStringView deviceKey)
{
    const std::optional<QByteArray> devicePublic = crypto::base64Decode(publicKey);
    const std::optional<crypto::X25519KeyPair> hostPair = crypto::x25519GenerateKeyPair();
    if (!hostPair)
        throw KorvelLanCryptoError(QStringLiteral("Falla criptográfica: x25519"));
    // A key that does not decode and one that gives no agreement both leave this empty and end in
    // the same exception.
    const std::optional<QByteArray> shared
        = devicePublic ? crypto::x25519SharedSecret(hostPair->privateKey, *devicePublic) : std::nullopt;
    if (!shared)
        throw KorvelLanException(QStringLiteral("Clave pública de dispositivo inválida"));
    const QString wrapping = korvelLanWrappingKey(labels, appId, deviceId, *shared);
    // Only the public half of the host pair goes into the bundle; the device combines it with its
    // own private key to get the same shared secret.
    return {crypto::base64Encode(hostPair->publicKey), korvelLanEncrypt(labels, wrapping, deviceKey)};
}

QString korvelLanUnsealDeviceKey(const KorvelLanLabels& labels, QStringView appId, QStringView deviceId,
                                 const QByteArray& devicePrivateKey, const KorvelLanPairingBundle& bundle)
{
    const std::optional<QByteArray> serverPublic = crypto::base64Decode(bundle.serverPublicKey);
    const std::optional<QByteArray> shared
        = serverPublic ? crypto::x25519SharedSecret(devicePrivateKey, *serverPublic) : std::nullopt;
    if (!shared)
        throw KorvelLanCryptoError(QStringLiteral("Clave del servidor inválida"));
    return korvelLanDecrypt(labels, korvelLanWrappingKey(labels, appId, deviceId, *shared), bundle.sealedDeviceKey);
}

} // namespace korvel
