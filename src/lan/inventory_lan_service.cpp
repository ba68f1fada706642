/*
 * Runs the register's LAN host and routes what paired apps send to the service behind each
 * capability. start() loads the stored state, builds one client policy per enabled app and opens
 * the host, whose worker threads then call dispatch(); stop() takes the host down again. Pairing
 * requests are answered here for three apps, and the operator's approve, reject and revoke act on
 * the same device records. The mutex covers the labels and the handover of the host between
 * threads, while setState() tells the screens how the host stands.
 */
#include "lan/inventory_lan_service.h"

#include "core/constants/app_modules.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/lan_payload_reader.h"
#include "korvel_lan_bridge/lan_signature_ledger.h"
#include "lan/lan_request_guard.h"
#include "lan/lan_settings.h"
#include "repositories/repository_runner.h"

namespace korvel {

namespace {

const QString inventoryApp = QStringLiteral("korvel_inventory");
const QString holvanoApp = QStringLiteral("korvel_holvano");
const QString distributionApp = QStringLiteral("korvel_distribution");
const QString registerApp = QStringLiteral("korvel_pos_register");
const QString unknownAction = QStringLiteral("Acción desconocida");

/** Waits on a host worker thread for work submitted to the database; rethrows its failure. */
template <typename Result> Result await(QFuture<Result> future)
{
    if constexpr (std::is_void_v<Result>)
        future.waitForFinished();
    else
        return future.result();
}

KorvelLanResponse pong()
{
    return KorvelLanResponse::success({{QStringLiteral("pong"), true}});
}

} // namespace

// Members are initialised in the order the class declares them, so _deviceId has to be declared
// ahead of the services built from it; the parameter of nearly the same name has been moved from
// by then. The ledger is created once here and shared with each host that startHost() makes, so
// its records survive a stop and a new start.
InventoryLanService::InventoryLanService(RepositoryRunner& db, QString deviceId, std::function<LanSettings()> settings,
                                         KorvelLanEndpoint endpoint, Clock clock, QObject* parent)
    : QObject(parent)
    , _db(db)
    , _deviceId(std::move(deviceId))
    , _settings(std::move(settings))
    , _endpoint(std::move(endpoint))
    , _clock(clock)
    , _registers(db, _deviceId, clock)
    , _pendingCatalogs(PendingSupplierCatalogs::defaultFolder())
    , _ledger(std::make_shared<LanSignatureLedger>())
    , _stockApp(db, _deviceId, clock)
    , _holvano(db, _deviceId, clock)
{ }

// The host's callback and the key lookups hold this object, so the host has to be stopped before
// the members go.
InventoryLanService::~InventoryLanService()
{
    stop();
}

bool InventoryLanService::isRunning() const
{
    return _host && _host->isRunning();
}

int InventoryLanService::boundPort() const
{
    return _host ? _host->boundPort() : _endpoint.httpPort;
}

quint16 InventoryLanService::discoveryPort() const
{
    return _host ? _host->discoveryPort() : 0;
}

// Does nothing when the state stays the same. Going from running to stopped emits both signals,
// while going from stopped to missingKeys emits stateChanged alone, because the service was not
// running before or after.
void InventoryLanService::setState(LanHostState state)
{
    if (_state == state)
        return;
    const bool wasRunning = _state == LanHostState::running;
    _state = state;
    Q_EMIT stateChanged(state);
    if (wasRunning != (state == LanHostState::running))
        Q_EMIT runningChanged(state == LanHostState::running);
}

KorvelLanLabels InventoryLanService::labels() const
{
    std::lock_guard lock(_mutex);
    return _labels;
}

// Adds one policy for each flag that is set. Inventory and holvano share one secret but look keys
// up under their own kind, so a device paired for one is not found for the other. The distribution
// policy alone has no key lookup and no pairing action.
QList<KorvelLanClientPolicy> InventoryLanService::buildPolicies(const LanSettings& settings, bool distribution,
                                                                bool inventory, bool registers, bool holvano)
{
    const QSet<QString> pairing {QStringLiteral("requestPairing")};
    const QString login = QStringLiteral("login");
    QList<KorvelLanClientPolicy> policies;
    if (inventory)
        policies.append(
            {inventoryApp,
             settings.inventorySecret,
             {QStringLiteral("inventory")},
             keyLookup(QStringLiteral("inventory"), _db),
             pairing,
             {3},
             {{login, LanActionKind::keyDerivation}, {QStringLiteral("downloadCatalog"), LanActionKind::bigAnswer}}});
    if (holvano)
        // The snapshot checks a PIN too; it is counted where it holds a thread longest.
        policies.append({holvanoApp,
                         settings.inventorySecret,
                         {QStringLiteral("holvano")},
                         keyLookup(QStringLiteral("holvano"), _db),
                         pairing,
                         {3},
                         {{QStringLiteral("downloadHolvanoSnapshot"), LanActionKind::bigAnswer}}});
    if (distribution)
        policies.append(
            {distributionApp, settings.distributionSecret, {QStringLiteral("distribution")}, {}, {}, {2, 3}, {}});
    // The capability is "register" but the devices are stored under the kind "vantrel". The kind
    // given here must equal the one dispatch() passes to requestPairing(), or the key of an
    // approved device would not be found.
    if (registers)
        policies.append({registerApp,
                         settings.registerSecret,
                         {QStringLiteral("register")},
                         keyLookup(QStringLiteral("vantrel"), _db),
                         pairing,
                         {3},
                         {{login, LanActionKind::keyDerivation}}});
    // Without its secret or the labels a policy would run on an empty key: refuse to start at all.
    for (const KorvelLanClientPolicy& policy : policies) {
        if (policy.sharedSecret.isEmpty() || !settings.labels.isValid())
            throw KorvelLanException(QStringLiteral("Falta configurar las claves de la red local."));
    }
    return policies;
}

void InventoryLanService::setPricingSource(std::function<LanPricingSnapshot()> source)
{
    _pricingSource = std::move(source);
    refreshPricing();
}

// Asks the source once and pushes the result to the three services, so they work from the same
// settings and no worker thread has to call the source. Without a source they keep what they have.
void InventoryLanService::refreshPricing()
{
    if (!_pricingSource)
        return;
    const LanPricingSnapshot pricing = _pricingSource();
    _stockApp.setPricing(pricing);
    _holvano.setPricing(pricing);
    _registers.setPricing({pricing.exchangeRate, pricing.rounding});
}

void InventoryLanService::start(bool distribution, bool inventory, bool registers, bool holvano)
{
    try {
        startHost(distribution, inventory, registers, holvano);
    } catch (...) {
        // The causes the screens can name were set where they arose; any other leaves "failed".
        if (!isRunning() && !lanHostFailed(_state))
            setState(LanHostState::failed);
        throw;
    }
}

// Stored catalogues, register configuration and pricing are refreshed even when the host already
// runs, but the flags are not looked at then: a changed set of apps takes a stop() first. Labels
// are set before the host starts because a pairing request may need them at once.
void InventoryLanService::startHost(bool distribution, bool inventory, bool registers, bool holvano)
{
    _pendingCatalogs.load();
    _registers.configure();
    refreshPricing();
    if (isRunning())
        return;
    const LanSettings settings = _settings();
    _acceptsCatalogs = distribution;
    QList<KorvelLanClientPolicy> policies;
    try {
        policies = buildPolicies(settings, _acceptsCatalogs, inventory, registers, holvano);
    } catch (const KorvelLanException&) {
        setState(LanHostState::missingKeys);
        throw;
    }
    if (policies.isEmpty())
        return setState(LanHostState::stopped);
    {
        std::lock_guard lock(_mutex);
        _labels = settings.labels;
    }
    // Kept in a local until start() has succeeded, so a port that cannot be opened leaves _host
    // empty and isRunning() false. Requests may arrive before the handover below; dispatch() and
    // its handlers do not use _host.
    auto host = std::make_unique<KorvelLanHost>(
        policies,
        [this](const KorvelLanIdentity& identity, const KorvelLanRequest& request) {
            return dispatch(identity, request);
        },
        settings.labels, _endpoint, _clock, _ledger);
    try {
        host->start();
    } catch (const KorvelLanException&) {
        setState(LanHostState::portUnavailable);
        throw;
    }
    {
        std::lock_guard lock(_mutex);
        _host = std::move(host);
    }
    setState(LanHostState::running);
}

// The host is moved out under the lock but stopped after it is released: a pairing request takes
// the same mutex through labels(), and a stop that waited for that request would hang. Without a
// host it still sets stopped, which clears an earlier failure state.
void InventoryLanService::stop()
{
    std::unique_ptr<KorvelLanHost> host;
    {
        std::lock_guard lock(_mutex);
        host = std::move(_host);
    }
    if (host)
        host->stop();
    _acceptsCatalogs = false;
    setState(LanHostState::stopped);
}

// The returned function blocks the host thread that calls it until the read is done. It holds this
// object and the runner by reference, so both must outlive the host.
KorvelLanDeviceKeyLookup InventoryLanService::keyLookup(const QString& kind, RepositoryRunner& db)
{
    // A plain read on the read pool, never behind the writer's queue: a device's flood of writes does not
    // hold another device's signature check, and a read begun after a revoke's commit sees the revoke.
    return [this, kind, &db](const QString& deviceId) {
        return await(db.readAs(hostActing(),
                               [deviceId, kind](Repositories& repositories) {
                                   return repositories.inventoryMobile().deviceKey(deviceId, kind);
                               })
                         .future());
    };
}

ActingParty InventoryLanService::hostActing() const
{
    // Host worker threads must not ask the UI thread who is signed in: requests act as nobody on this
    // register until their own sessions say otherwise.
    return ActingParty {QString(), _deviceId};
}

// The order of the tests decides the route: register and holvano requests leave first, then
// catalogue hand-ins, and the rest goes to handleInventory(). A "distribution" ping therefore gets
// its pong there, while its other actions, submitCatalog aside, come back as unknown.
KorvelLanResponse InventoryLanService::dispatch(const KorvelLanIdentity& identity, const KorvelLanRequest& request)
{
    if (request.capability == u"register") {
        // No guard of its own: a refused pairing reaches the host and is answered with status 400.
        if (request.action == u"requestPairing")
            return requestPairing(request.payload, registerApp, QStringLiteral("vantrel"),
                                  QStringLiteral("Korvel Vantrel"));
        return _registers.handle(identity, request);
    }
    if (request.capability == u"holvano")
        return handleHolvano(request);
    // The stock app hands in supplier catalogues too; the signed envelope vouches for itself, so both
    // capabilities share one path, its checks and its cap.
    if (request.action == u"submitCatalog"
        && (request.capability == u"distribution" || request.capability == u"inventory"))
        return handleSubmitCatalog(request);
    return handleInventory(request, identity.appName);
}

KorvelLanResponse InventoryLanService::guarded(const std::function<KorvelLanResponse()>& action)
{
    return guardLanAction(action);
}

KorvelLanResponse InventoryLanService::handleInventory(const KorvelLanRequest& request, const QString& appName)
{
    return guarded([&] {
        if (request.action == u"ping")
            return pong();
        if (request.capability != u"inventory")
            return KorvelLanResponse::failure(unknownAction);
        if (request.action == u"requestPairing")
            return requestPairing(request.payload, inventoryApp, QStringLiteral("inventory"),
                                  QStringLiteral("Korvel Inventory"));
        return _stockApp.handle(request, appName);
    });
}

// Ping and pairing are answered here because the holvano service would call both unknown actions.
KorvelLanResponse InventoryLanService::handleHolvano(const KorvelLanRequest& request)
{
    return guarded([&] {
        if (request.action == u"ping")
            return pong();
        if (request.action == u"requestPairing")
            return requestPairing(request.payload, holvanoApp, QStringLiteral("holvano"),
                                  QStringLiteral("Korvel Holvane"));
        return _holvano.handle(request);
    });
}

KorvelLanResponse InventoryLanService::handleSubmitCatalog(const KorvelLanRequest& request)
{
    // The supplier app is not even heard while supplier import is off; the stock app is heard for its own
    // work, so its hand-in is refused here, before anything is stored for a screen that is not there.
    if (!_acceptsCatalogs)
        return KorvelLanResponse::failure(moduleKeyLabel(ModuleKey::supplierImport)
                                          + QStringLiteral(" está desactivada en este POS."));
    return guarded([&] {
        // An envelope that is missing or not a text is passed on as an empty string, leaving the
        // verdict to submit(); "received" is answered only when that returns without throwing.
        const KorvelJsonValue envelope = request.payload.value(u"envelope");
        _pendingCatalogs.submit(envelope.isString() ? envelope.text() : QString(), _clock.now());
        return KorvelLanResponse::success({{QStringLiteral("received"), true}});
    });
}

// Serves the first request and the later polls alike: it records or finds the device and reports
// the status of its row. A missing id reads as empty and fails the length check; a missing name is
// replaced by the app's default before it is stored.
KorvelLanResponse InventoryLanService::requestPairing(const KorvelJsonObject& payload, const QString& appId,
                                                      const QString& kind, const QString& defaultName)
{
    const LanPayloadReader reader(payload);
    const QString deviceId = reader.text(u"deviceId").value_or(QString());
    const QString sentName = reader.text(u"deviceName").value_or(QString());
    const QString publicKey = reader.rawText(u"publicKey").value_or(QString());
    if (deviceId.size() < 16)
        return KorvelLanResponse::failure(QStringLiteral("Identidad de dispositivo inválida"));
    const QString name = sentName.isEmpty() ? defaultName : sentName;
    const KorvelLanLabels lanLabels = labels();
    return await(_db.runAs(hostActing(),
                           [=](Repositories& repositories) {
                               InventoryMobileRepository& devices = repositories.inventoryMobile();
                               const InventoryMobileDevice row
                                   = devices.requestIdOnlyDevice(appId, deviceId, kind, name, publicKey);
                               KorvelJsonObject data {
                                   {QStringLiteral("status"), row.status},
                                   {QStringLiteral("deviceName"), row.name},
                                   {QStringLiteral("fingerprint"),
                                    korvelLanPairingFingerprint(lanLabels, appId, deviceId, publicKey)}};
                               // The keys the app needs are added only once an operator has
                               // approved the device. An approved row without a bundle still
                               // answers, with status, name and fingerprint alone.
                               if (row.status == u"approved") {
                                   if (const std::optional<KorvelLanPairingBundle> bundle
                                       = devices.pairingBundle(lanLabels, deviceId, appId, kind)) {
                                       for (const auto& [key, value] : bundle->toJson())
                                           data.insert(key, value);
                                   }
                               }
                               return KorvelLanResponse::success(std::move(data));
                           })
                     .future());
}

// Takes the labels from the current settings, not from the copy made at start, so a device can be
// approved while the host is not running.
QFuture<void> InventoryLanService::approveDevice(const QString& deviceId, const QString& name, const QString& shownCode)
{
    const KorvelLanLabels lanLabels = _settings().labels;
    return _db
        .run([=](Repositories& repositories) {
            repositories.inventoryMobile().approve(lanLabels, deviceId, name, shownCode);
        })
        .future();
}

QFuture<void> InventoryLanService::rejectDevice(const QString& deviceId)
{
    return _db.run([deviceId](Repositories& repositories) { repositories.inventoryMobile().reject(deviceId); })
        .future();
}

// The continuation runs only when the revoke succeeded. By then a new key lookup already sees it,
// so what is left is to end the sessions and drop the device from the host; the lock keeps stop()
// from taking the host away meanwhile.
QFuture<void> InventoryLanService::revokeDevice(const QString& deviceId)
{
    return _db.run([deviceId](Repositories& repositories) { repositories.inventoryMobile().revoke(deviceId); })
        .future()
        .then([this, deviceId] {
            _stockApp.dropDeviceSessions(deviceId);
            // The revoke is confirmed only once nothing the device asked before it can still reach it.
            std::lock_guard lock(_mutex);
            if (_host)
                _host->dropDevice(deviceId);
        });
}

// The labels are copied once, when the watch begins, and serve each later run of the query;
// changed labels need a new watch.
void InventoryLanService::watchTrustedDevices(QObject* receiver,
                                              std::function<void(const QList<TrustedMobileDevice>&)> onDevices)
{
    const KorvelLanLabels lanLabels = _settings().labels;
    _db.watch<QList<TrustedMobileDevice>>(
        InventoryMobileRepository::trustedDeviceTables(), receiver,
        [lanLabels](Repositories& repositories) { return repositories.inventoryMobile().trustedDevices(lanLabels); },
        std::move(onDevices));
}

} // namespace korvel
