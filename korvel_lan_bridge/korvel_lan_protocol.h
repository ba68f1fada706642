#pragma once

#include "korvel_lan_bridge/korvel_json.h"
#include "korvel_lan_bridge/korvel_lan_labels.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace korvel {

/** What the host hands a device once it is approved: its key, sealed for the device's public key. */
struct KorvelLanPairingBundle
{
    /** Standard Base64 of the host's one-time X25519 public key. */
    QString serverPublicKey;
    /** The device key encrypted under the wrapping secret. */
    QString sealedDeviceKey;

    KorvelJsonObject toJson() const;
};

/**
 * HMAC-SHA256 under the UTF-8 of @p secret over the timestamp text, a line feed and the body text,
 * as 64 lower-case hexadecimal characters. Both texts are taken exactly as carried.
 */
QString korvelLanSignature(QStringView secret, QStringView timestamp, QStringView body);

/** The 32-byte AES key of a secret: SHA-256 of the AEAD label followed by the secret. */
QByteArray korvelLanKey(const KorvelLanLabels& labels, QStringView secret);

/**
 * Standard Base64 of nonce (12 fresh random bytes) ‖ AES-256-GCM ciphertext ‖ tag of the UTF-8
 * plaintext. Throws KorvelLanCryptoError when the random source or the cipher fails.
 */
QString korvelLanEncrypt(const KorvelLanLabels& labels, QStringView secret, QStringView plaintext);

/**
 * The plaintext of an encrypted text. Throws KorvelLanCryptoError for text that is not strict
 * Base64, fewer than 28 decoded bytes, a tag that does not match or plaintext that is not UTF-8.
 */
QString korvelLanDecrypt(const KorvelLanLabels& labels, QStringView secret, QStringView encrypted);

/** "ddd ddd" from the first three bytes of @p digest: (b0·65536 + b1·256 + b2) mod 1,000,000. */
QString korvelLanPairingCode(const QByteArray& digest);

/** The pairing code of a device: from SHA-256 of pairing label, app id, ":", device id, ":", public key. */
QString korvelLanPairingFingerprint(const KorvelLanLabels& labels, QStringView appId, QStringView deviceId,
                                    QStringView publicKey);

/** A new device key: padded base64url of 32 secure random bytes (44 characters). */
QString korvelLanGenerateDeviceKey();

/**
 * The wrapping secret of a device: padded base64url of SHA-256 over wrap label, app id, ":", device
 * id, ":" and the 32 raw bytes of the X25519 shared secret.
 */
QString korvelLanWrappingKey(const KorvelLanLabels& labels, QStringView appId, QStringView deviceId,
                             const QByteArray& sharedSecret);

/**
 * Seals @p deviceKey for the device whose standard-Base64 X25519 public key is @p publicKey, with a
 * fresh host key pair. Throws KorvelLanException "Clave pública de dispositivo inválida" when the key
 * does not decode to 32 bytes or gives no agreement.
 */
KorvelLanPairingBundle korvelLanSealDeviceKey(const KorvelLanLabels& labels, QStringView appId, QStringView publicKey,
                                              QStringView deviceId, QStringView deviceKey);

/**
 * The device side of sealing: opens a bundle with the device's 32-byte X25519 private key. Throws
 * KorvelLanCryptoError when it does not open.
 */
QString korvelLanUnsealDeviceKey(const KorvelLanLabels& labels, QStringView appId, QStringView deviceId,
                                 const QByteArray& devicePrivateKey, const KorvelLanPairingBundle& bundle);

} // namespace korvel
