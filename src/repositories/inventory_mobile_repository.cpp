/*
 * Keeps the registry of companion devices and their keys. A request stores the app id and public
 * key as JSON in credential_hash, the operator's approval adds a protected device key to that same
 * JSON, and pairingBundle(), deviceKey() and authenticateApprovedId() read it back for later
 * calls. Until approval those three give nothing, and after a revoke the device has to ask again.
 * The table row is the authority and is read afresh each time; the one state kept in memory is
 * _openedKeys, which approve() and deviceKey() fill and revoke() trims.
 */
#include "repositories/inventory_mobile_repository.h"

#include "database/korvel_database.h"
#include "korvel_crypto/base64.h"
#include "korvel_crypto/x25519.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"

namespace korvel {

namespace {

const QString approved = QStringLiteral("approved");
const QString pending = QStringLiteral("pending");

// Throws, so a check that calls it needs no return of its own. From within a transaction callback
// the exception also leaves the callback, and the statements after it do not run.
[[noreturn]] void refuse(const QString& message)
{
    throw KorvelLanException(message);
}

// The length is counted in UTF-16 units, so a character outside the basic plane, such as an emoji,
// counts as two. A name of 120 units passes and one of 121 does not.
bool validName(const QString& name)
{
    if (name.isEmpty() || name.size() > 120)
        return false;
    for (const QChar c : name) {
        // Tabs, line breaks and the other characters below the space are refused, as is DEL
        // (0x7F); the space itself and accented letters pass.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

/** A public key that decodes to 32 bytes and gives an X25519 agreement (no low-order point). */
bool usablePublicKey(const QString& publicKey)
{
    // Decoded text of any other length is turned away here, before the bytes are handed to the key
    // agreement.
    const std::optional<QByteArray> raw = crypto::base64Decode(publicKey);
    if (!raw || raw->size() != crypto::x25519KeySize)
        return false;
    // The key pair is a throwaway: it exists so that an agreement can be tried, and neither it nor
    // the result is kept. If no pair can be generated the key counts as unusable too.
    const std::optional<crypto::X25519KeyPair> probe = crypto::x25519GenerateKeyPair();
    return probe && crypto::x25519SharedSecret(probe->privateKey, *raw);
}

// The text of a credential before approval. It has no "key" member yet, and the absence of that
// member is how the rest of the code recognises a device without a device key.
QString credentialText(const QString& appId, const QString& publicKey)
{
    return toCompactJson(KorvelJsonObject {
        {QStringLiteral("v"), 1}, {QStringLiteral("appId"), appId}, {QStringLiteral("publicKey"), publicKey}});
}

// Missing JSON and a member that is not a string both come back as an empty string, so callers can
// treat "absent" and "empty" with one isEmpty() test.
QString memberText(const std::optional<KorvelJsonObject>& object, QStringView key)
{
    if (!object)
        return {};
    const KorvelJsonValue value = object->value(key);
    return value.isString() ? value.text() : QString();
}

} // namespace

InventoryMobileRepository::InventoryMobileRepository(KorvelDatabase& database, SecretProtector protector, Clock clock)
    : _database(database)
    , _protector(std::move(protector))
    , _clock(std::move(clock))
{ }

// Unreadable text becomes "no credential" instead of an exception, so one damaged row does not
// stop trustedDevices() from listing the others.
std::optional<KorvelJsonObject> InventoryMobileRepository::credential(const QString& text)
{
    try {
        return decodeKorvelJson(text);
    } catch (const KorvelJsonFormatError&) {
        return std::nullopt;
    }
}

// The app id and public key come from the stored text and not from the caller, so the code shown
// to the operator changes as soon as the stored key does. Without either of them there is no code
// to show.
std::optional<QString> InventoryMobileRepository::fingerprint(const KorvelLanLabels& labels, const QString& deviceId,
                                                              const QString& credentialText)
{
    const std::optional<KorvelJsonObject> stored = credential(credentialText);
    const QString appId = memberText(stored, u"appId");
    const QString publicKey = memberText(stored, u"publicKey");
    if (appId.isEmpty() || publicKey.isEmpty())
        return std::nullopt;
    return korvelLanPairingFingerprint(labels, appId, deviceId, publicKey);
}

// Runs before the transaction starts, so a malformed request does not touch the database. The
// length checks come before usablePublicKey(), which has to generate a key pair for its test.
void InventoryMobileRepository::checkRequest(const QString& appId, const QString& deviceId, const QString& kind,
                                             const QString& name, const QString& publicKey)
{
    if (deviceId.size() < 16 || deviceId.size() > 128)
        refuse(QStringLiteral("Identidad de dispositivo inválida"));
    if (!validName(name))
        refuse(QStringLiteral("Nombre de dispositivo inválido"));
    // An empty public key is not caught by this condition but by the next check, since it cannot
    // decode to 32 bytes. The limit of 128 characters bounds what that check has to decode.
    if (kind.isEmpty() || kind.size() > 32 || appId.isEmpty() || appId.size() > 80 || publicKey.size() > 128)
        refuse(QStringLiteral("Metadatos de dispositivo inválidos"));
    if (!usablePublicKey(publicKey))
        refuse(QStringLiteral("Clave pública de dispositivo inválida"));
}

InventoryMobileDevice InventoryMobileRepository::requestIdOnlyDevice(const QString& appId, const QString& deviceId,
                                                                     const QString& kind, const QString& name,
                                                                     const QString& publicKey)
{
    checkRequest(appId, deviceId, kind, name, publicKey);
    const QString newCredential = credentialText(appId, publicKey);
    // The lookup and the write share one transaction, so the choice between inserting and
    // refreshing still holds when the row is written.
    return _database.connection().transaction([&] {
        if (const std::optional<InventoryMobileDevice> row = findDevice(deviceId))
            refreshExisting(*row, appId, kind, name, publicKey, newCredential);
        else
            insertNewDevice(deviceId, kind, name, newCredential);
        // The row must exist here: one branch has just inserted it, the other updated a row that
        // was found, and a refusal would have left by exception.
        return *findDevice(deviceId);
    });
}

void InventoryMobileRepository::insertNewDevice(const QString& deviceId, const QString& kind, const QString& name,
                                                const QString& credentialText)
{
    SqlConnection& db = _database.connection();
    const QDateTime now = _clock.now();
    // Expired requests go first so that they do not fill the limit counted below. A request made
    // at second 1,000 still stands at 87,400 and is deleted from 87,401 on. The purge runs when an
    // unknown device asks, so until then an old request stays listed and can still be approved.
    db.execute(QStringLiteral("DELETE FROM inventory_mobile_devices WHERE status = 'pending' AND requested_at < ?"),
               {now.toSecsSinceEpoch() - pendingLifetimeSeconds});
    const qint64 pendingCount
        = db.scalar(QStringLiteral("SELECT count(*) FROM inventory_mobile_devices WHERE status = 'pending'"))
              ->toInteger();
    // Approved devices do not count towards this limit. With 20 requests waiting, the next unknown
    // device is refused until one is approved, rejected or expires.
    if (pendingCount >= maxPendingDevices)
        refuse(QStringLiteral("Demasiados dispositivos pendientes"));
    // No status is given, so the row takes the column's default.
    db.execute(QStringLiteral("INSERT INTO inventory_mobile_devices (id, name, credential_hash, requested_at, kind) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {deviceId, name, credentialText, now, kind});
}

// Decides what a known device may change, and the order of the checks carries the rules: another
// kind is refused, the same credential is a plain refresh, a different key is refused while the
// old one is in use or awaiting approval, and what is left starts over as pending.
void InventoryMobileRepository::refreshExisting(const InventoryMobileDevice& row, const QString& appId,
                                                const QString& kind, const QString& name, const QString& publicKey,
                                                const QString& credentialText)
{
    SqlConnection& db = _database.connection();
    // The kind is written when the row is inserted and the updates here leave it alone, so a
    // device id stays with the kind it first asked as.
    if (deviceKind(row.id) != kind)
        refuse(QStringLiteral("El tipo del dispositivo no coincide"));
    const std::optional<KorvelJsonObject> stored = credential(row.credentialHash);
    // The public key is compared as text: the same key in another base64 spelling counts as a
    // different one.
    const bool sameCredential
        = memberText(stored, u"appId") == appId && memberText(stored, u"publicKey") == publicKey && stored;
    const QDateTime now = _clock.now();
    if (sameCredential) {
        // Same device, same key: refresh what it calls itself; status, approval and key stay.
        db.execute(QStringLiteral("UPDATE inventory_mobile_devices SET name = ?, requested_at = ? WHERE id = ?"),
                   {name, now, row.id});
        return;
    }
    // An approved row whose credential holds no "key" passes this check on purpose of its
    // condition and is reset to pending below, because it has no device key to lose.
    if (row.status == approved && !memberText(stored, u"key").isEmpty())
        refuse(QStringLiteral("Este dispositivo ya está vinculado. Revócalo en Korvel POS antes de cambiar su clave."));
    // The operator compares the code of the first key: another key must not take its place silently.
    if (row.status == pending && stored && !memberText(stored, u"publicKey").isEmpty())
        refuse(QStringLiteral("Este dispositivo ya tiene una solicitud pendiente con otra clave. Recházala en "
                              "Korvel POS antes de cambiar su clave."));
    // Reached by an approved row without a device key, by a pending row whose credential is
    // unreadable or names no public key, and by a row in some other status. The whole credential
    // is replaced, so a former "key" member disappears, and approved_at is cleared because the
    // operator has to approve again.
    db.execute(QStringLiteral("UPDATE inventory_mobile_devices SET name = ?, status = 'pending', credential_hash = ?, "
                              "requested_at = ?, approved_at = NULL WHERE id = ?"),
               {name, credentialText, now, row.id});
}

std::optional<KorvelLanPairingBundle> InventoryMobileRepository::pairingBundle(const KorvelLanLabels& labels,
                                                                               const QString& deviceId,
                                                                               const QString& appId,
                                                                               const QString& kind)
{
    // An unknown device, one still pending, one of another kind or app and one whose key does not
    // open get the same empty answer, so the caller cannot tell these cases apart.
    const std::optional<InventoryMobileDevice> row = findDevice(deviceId);
    if (!row || row->status != approved || deviceKind(deviceId) != kind)
        return std::nullopt;
    const std::optional<KorvelJsonObject> stored = credential(row->credentialHash);
    const QString publicKey = memberText(stored, u"publicKey");
    if (memberText(stored, u"appId") != appId || publicKey.isEmpty())
        return std::nullopt;
    // deviceKey() reads the row again and repeats the status and kind checks, then takes the key
    // from the cache or opens it.
    const std::optional<QString> key = deviceKey(deviceId, kind);
    if (!key)
        return std::nullopt;
    // Sealing uses the public key stored with the request the operator approved, not one supplied
    // with this call.
    return korvelLanSealDeviceKey(labels, appId, publicKey, deviceId, *key);
}

std::optional<QString> InventoryMobileRepository::deviceKey(const QString& deviceId, const QString& kind)
{
    // The row is read every time: this repository may sit on a read thread, where nothing tells it of a
    // revoke, so only the opening of a stored key is kept, under the stored text itself.
    const std::optional<InventoryMobileDevice> row = findDevice(deviceId);
    if (!row || row->status != approved || deviceKind(deviceId) != kind)
        return std::nullopt;
    const QString protectedKey = memberText(credential(row->credentialHash), u"key");
    if (protectedKey.isEmpty())
        return std::nullopt;
    // The cache is consulted after the status and kind checks, so a key opened earlier is not
    // handed out once the row is gone. Since entries are found by protected text, a credential
    // with newly protected text misses the old entry and is opened afresh.
    const auto opened = _openedKeys.constFind(protectedKey);
    if (opened != _openedKeys.constEnd())
        return opened.value();
    try {
        QString key = _protector.unprotect(protectedKey);
        _openedKeys.insert(protectedKey, key);
        return key;
    } catch (const KorvelError&) {
        // Protected on another computer or user, or the key file is gone: the device looks unpaired
        // until it is revoked and paired again. Nothing is kept, so a restored key file works again.
        return std::nullopt;
    }
}

// Nothing means that no row has this id. Callers compare the optional directly with the kind they
// expect, so an unknown device fails that comparison without a test of its own.
std::optional<QString> InventoryMobileRepository::deviceKind(const QString& deviceId)
{
    const std::optional<SqlValue> kind = _database.connection().scalar(
        QStringLiteral("SELECT kind FROM inventory_mobile_devices WHERE id = ? LIMIT 1"), {deviceId});
    if (!kind)
        return std::nullopt;
    return kind->toText();
}

std::optional<InventoryMobileDevice> InventoryMobileRepository::findDevice(const QString& deviceId)
{
    return _database.connection().selectOne<InventoryMobileDevicesTable>(
        QStringLiteral("SELECT * FROM inventory_mobile_devices WHERE id = ?"), {deviceId});
}

// Answers from the registry alone: the device must be approved, of the expected kind, and have a
// key that can be opened at this moment. Asking for the key here also puts it in the cache for the
// deviceKey() call that may follow.
std::optional<InventoryMobileDevice> InventoryMobileRepository::authenticateApprovedId(const QString& deviceId,
                                                                                       const QString& kind)
{
    const std::optional<InventoryMobileDevice> row = findDevice(deviceId);
    if (!row || row->status != approved || deviceKind(deviceId) != kind || !deviceKey(deviceId, kind))
        return std::nullopt;
    _database.connection().execute(QStringLiteral("UPDATE inventory_mobile_devices SET last_seen_at = ? WHERE id = ?"),
                                   {_clock.now(), deviceId});
    // This row was read before the update, so it still carries the previous last-seen time.
    return row;
}

void InventoryMobileRepository::approve(const KorvelLanLabels& labels, const QString& deviceId, const QString& name,
                                        const QString& shownCode)
{
    _database.connection().transaction([&] {
        const std::optional<InventoryMobileDevice> row = findDevice(deviceId);
        std::optional<KorvelJsonObject> stored = row ? credential(row->credentialHash) : std::nullopt;
        // The missing row is ruled out first because the last test dereferences it. The code is
        // computed again from the credential as it is now, so an approval based on a request that
        // has changed since is refused; a credential that gives no code does not match either.
        if (!row || row->status != pending || memberText(stored, u"publicKey").isEmpty()
            || fingerprint(labels, deviceId, row->credentialHash) != shownCode) {
            refuse(QStringLiteral("El dispositivo debe solicitar vinculación nuevamente"));
        }
        const QString key = korvelLanGenerateDeviceKey();
        const QString protectedKey = _protector.protect(key);
        // The key is added to the parsed object, so the app id and public key of the request stay
        // in the credential for pairingBundle() and for later requests by the same device.
        stored->insert(QStringLiteral("key"), protectedKey);
        _database.connection().execute(
            QStringLiteral("UPDATE inventory_mobile_devices SET name = ?, credential_hash = ?, status = 'approved', "
                           "approved_at = ? WHERE id = ?"),
            {name, toCompactJson(*stored), _clock.now(), deviceId});
        // Caching comes last, so an UPDATE that throws leaves no entry behind. An entry is reached
        // through a row that holds the same protected text.
        _openedKeys.insert(protectedKey, key);
    });
}

// The status test is part of the statement, so there is no gap between checking and deleting. For
// an approved or unknown device nothing happens.
void InventoryMobileRepository::reject(const QString& deviceId)
{
    _database.connection().execute(
        QStringLiteral("DELETE FROM inventory_mobile_devices WHERE id = ? AND status = 'pending'"), {deviceId});
}

void InventoryMobileRepository::revoke(const QString& deviceId)
{
    // The cache entry has to go before the row, because the row's credential holds the text the
    // entry is stored under. A pending device has no "key" member, so nothing is removed from the
    // cache for it, but its row is deleted below all the same.
    if (const std::optional<InventoryMobileDevice> row = findDevice(deviceId))
        _openedKeys.remove(memberText(credential(row->credentialHash), u"key"));
    _database.connection().execute(QStringLiteral("DELETE FROM inventory_mobile_devices WHERE id = ?"), {deviceId});
}

void InventoryMobileRepository::recordBatch(const QString& id, const QString& type, const QString& payloadHash,
                                            qint64 applied, const QString& userId, const QString& deviceId)
{
    _database.connection().insert(
        InventoryMobileBatchesTable(),
        InventoryMobileBatchesCompanion::insert(id, type, payloadHash, applied, userId, deviceId));
}

std::optional<InventoryMobileBatch> InventoryMobileRepository::findBatch(const QString& id)
{
    return _database.connection().selectOne<InventoryMobileBatchesTable>(
        QStringLiteral("SELECT * FROM inventory_mobile_batches WHERE id = ?"), {id});
}

void InventoryMobileRepository::markDataSync(const QString& deviceId)
{
    // Written as whole seconds, the first of the two forms trustedDevices() can read back.
    _database.connection().execute(
        QStringLiteral("UPDATE inventory_mobile_devices SET last_data_sync_at = ? WHERE id = ?"),
        {_clock.now().toSecsSinceEpoch(), deviceId});
}

QList<TrustedMobileDevice> InventoryMobileRepository::trustedDevices(const KorvelLanLabels& labels)
{
    QList<TrustedMobileDevice> devices;
    _database.connection().query(QStringLiteral("SELECT id, name, status, kind, credential_hash, last_data_sync_at "
                                                "FROM inventory_mobile_devices ORDER BY requested_at DESC"),
                                 {}, [&](const SqlRow& row) {
                                     TrustedMobileDevice device {row.value(0).toText(), row.value(1).toText(),
                                                                 row.value(2).toText(), row.value(3).toText(),
                                                                 std::nullopt,          std::nullopt};
                                     // Calculated for each row from its own credential text. A row
                                     // without a usable credential keeps its place in the list
                                     // with no code.
                                     device.fingerprint = fingerprint(labels, device.id, row.value(4).toText());
                                     const SqlValue sync = row.value(5);
                                     if (!sync.isNull()) {
                                         bool isNumber = false;
                                         const qint64 seconds = sync.toText().toLongLong(&isNumber);
                                         // The column may hold Unix seconds or ISO text. A value
                                         // of 86400 parses as a number and means one day after the
                                         // epoch; text with dashes and a "T" fails the number test
                                         // and is read as ISO.
                                         const QDateTime parsed = isNumber
                                             ? QDateTime::fromSecsSinceEpoch(seconds)
                                             : QDateTime::fromString(sync.toText(), Qt::ISODate);
                                         // Text that fits neither form leaves the sync time unset,
                                         // and the device is still listed.
                                         if (parsed.isValid())
                                             device.lastDataSyncAt = parsed;
                                     }
                                     devices.append(device);
                                 });
    return devices;
}

// Names the one table trustedDevices() reads; a query that joins another table would need that
// name here as well.
QSet<QString> InventoryMobileRepository::trustedDeviceTables()
{
    return {QStringLiteral("inventory_mobile_devices")};
}

} // namespace korvel
