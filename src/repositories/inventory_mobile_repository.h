#pragma once

#include "core/security/secret_protector.h"
#include "database/tables/inventory_mobile_batches_table.h"
#include "database/tables/inventory_mobile_devices_table.h"
#include "korvel_clock/clock.h"
#include "korvel_lan_bridge/korvel_json.h"
#include "korvel_lan_bridge/korvel_lan_labels.h"
#include "korvel_lan_bridge/korvel_lan_protocol.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace korvel {

class KorvelDatabase;

/** A row of the devices screen. */
struct TrustedMobileDevice
{
    QString id;
    QString name;
    QString status;
    QString kind;
    /** The pairing code, when the stored credential names an app id and a public key. */
    std::optional<QString> fingerprint;
    std::optional<QDateTime> lastDataSyncAt;

    bool operator==(const TrustedMobileDevice&) const = default;
};

/**
 * The registry of paired companion devices (stock app "inventory", Holvane "holvano", remote
 * registers "vantrel") in inventory_mobile_devices, and the stock app's batches.
 *
 * A device asks with its X25519 public key and stays "pending" until an operator approves it with the
 * pairing code both screens show; approval generates the device key, kept only protected by
 * SecretProtector in the credential JSON {"v": 1, "appId", "publicKey", "key"}. Plaintext keys live
 * in an in-memory cache for as long as the repository. Refusals are KorvelLanException with the
 * Spanish message the device shows. Runs on the database thread like every repository.
 */
class InventoryMobileRepository
{
public:
    static constexpr int maxPendingDevices = 20;
    static constexpr qint64 pendingLifetimeSeconds = 86'400;

    InventoryMobileRepository(KorvelDatabase& database, SecretProtector protector, Clock clock = {});

    /**
     * Records a pairing request and returns the row as stored, in one transaction. A new device is
     * inserted pending with its kind; a pending device asking with the same credential is refreshed;
     * a pending device asking with another key is refused (it must be rejected first), as is an
     * approved device with a key asking with another one.
     */
    InventoryMobileDevice requestIdOnlyDevice(const QString& appId, const QString& deviceId, const QString& kind,
                                              const QString& name, const QString& publicKey);
    /** The sealed key of an approved device of that kind and app, or nothing. */
    std::optional<KorvelLanPairingBundle> pairingBundle(const KorvelLanLabels& labels, const QString& deviceId,
                                                        const QString& appId, const QString& kind);
    /** The plaintext key of an approved device of that kind; nothing when none opens. */
    std::optional<QString> deviceKey(const QString& deviceId, const QString& kind);
    std::optional<QString> deviceKind(const QString& deviceId);
    std::optional<InventoryMobileDevice> findDevice(const QString& deviceId);
    /** An approved device of that kind with a usable key, its last_seen_at then set to now; else nothing. */
    std::optional<InventoryMobileDevice> authenticateApprovedId(const QString& deviceId, const QString& kind);

    /**
     * Approves a pending device under @p name, provided @p shownCode is the pairing code of its stored
     * credential (what the operator compared); else "El dispositivo debe solicitar vinculación
     * nuevamente". Generates, protects and caches the device key, in one transaction.
     */
    void approve(const KorvelLanLabels& labels, const QString& deviceId, const QString& name, const QString& shownCode);
    /** Deletes a pending request; an approved device is left alone (revoke() removes it). */
    void reject(const QString& deviceId);
    /** Forgets the device and its cached key. */
    void revoke(const QString& deviceId);

    /** Stores a stock-app batch with the number of entries it applied. */
    void recordBatch(const QString& id, const QString& type, const QString& payloadHash, qint64 applied,
                     const QString& userId, const QString& deviceId);
    std::optional<InventoryMobileBatch> findBatch(const QString& id);
    /** Sets last_data_sync_at to now (Unix seconds). */
    void markDataSync(const QString& deviceId);

    /** Every device, most recent request first: what watchTrustedDevices re-reads. */
    QList<TrustedMobileDevice> trustedDevices(const KorvelLanLabels& labels);
    static QSet<QString> trustedDeviceTables();

    /** The credential JSON object, or nothing when the text is not one. */
    static std::optional<KorvelJsonObject> credential(const QString& text);
    /** The pairing code of a stored credential, or nothing. */
    static std::optional<QString> fingerprint(const KorvelLanLabels& labels, const QString& deviceId,
                                              const QString& credentialText);

private:
    static void checkRequest(const QString& appId, const QString& deviceId, const QString& kind, const QString& name,
                             const QString& publicKey);
    void insertNewDevice(const QString& deviceId, const QString& kind, const QString& name,
                         const QString& credentialText);
    void refreshExisting(const InventoryMobileDevice& row, const QString& appId, const QString& kind,
                         const QString& name, const QString& publicKey, const QString& credentialText);

    KorvelDatabase& _database;
    SecretProtector _protector;
    Clock _clock;
    /** Opened device keys by their protected text, so a signature check does not open one every time. */
    QHash<QString, QString> _openedKeys;
};

} // namespace korvel
