#pragma once

#include "korvel_clock/clock.h"
#include "korvel_lan_bridge/korvel_lan_client_policy.h"
#include "korvel_lan_bridge/korvel_lan_host.h"
#include "lan/holvano_lan_service.h"
#include "lan/lan_host_state.h"
#include "lan/pending_supplier_catalogs.h"
#include "lan/register_lan_service.h"
#include "lan/stock_app_lan_service.h"
#include "repositories/acting_party.h"
#include "repositories/inventory_mobile_repository.h"

#include <QFuture>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace korvel {

class LanSignatureLedger;
class RepositoryRunner;
struct LanSettings;

/**
 * Owns this register's LAN host: decides from four switches which companion applications it serves,
 * starts and stops it, and routes each accepted request by capability (stock app and supplier app,
 * Holvane, remote registers). Pairing requests and the devices screen's approve, reject and revoke go
 * through InventoryMobileRepository on the database worker; the stock app's other actions go to
 * StockAppLanService and Holvane's to HolvanoLanService.
 *
 * start() and stop() run on the UI thread; the host reads its sockets, discovery's too, on a thread of
 * its own. Requests arrive on the host's handler threads, which submit their database work and wait
 * for it; they never wait on the UI thread. The accepted-signature ledger, throttle and sessions
 * belong to the service, so they outlive a restart of the host.
 */
class InventoryLanService : public QObject
{
    Q_OBJECT

public:
    InventoryLanService(RepositoryRunner& db, QString deviceId, std::function<LanSettings()> settings,
                        KorvelLanEndpoint endpoint = {}, Clock clock = {}, QObject* parent = nullptr);
    /** Stops the host. */
    ~InventoryLanService() override;

    /**
     * Starts a host for the switches that are on. Running already: only refreshes the remote-register
     * service. Throws KorvelLanException "Falta configurar las claves de la red local." when a switched-on
     * application's secret or the labels are not set (nothing starts), or when the port cannot be bound;
     * state() then says which.
     */
    void start(bool distribution, bool inventory, bool registers, bool holvano);
    void stop();
    bool isRunning() const;
    /** What the last start() or stop() left, so the screens can name why nothing is served. */
    LanHostState state() const { return _state; }
    /** The HTTP and discovery ports while running (tests bind port 0). */
    int boundPort() const;
    quint16 discoveryPort() const;

    /** Approves a pending device whose pairing code the operator compared (@p shownCode). */
    QFuture<void> approveDevice(const QString& deviceId, const QString& name, const QString& shownCode);
    /** Deletes a pending request. */
    QFuture<void> rejectDevice(const QString& deviceId);
    /**
     * Revokes a device: its sessions end, and what it asked before the revoke and is not answered yet
     * gets "Dispositivo no vinculado" instead (see KorvelLanHost::dropDevice).
     */
    QFuture<void> revokeDevice(const QString& deviceId);
    /** The device list, re-read whenever the table changes, delivered to @p receiver on the UI thread. */
    void watchTrustedDevices(QObject* receiver, std::function<void(const QList<TrustedMobileDevice>&)> onDevices);

    RegisterLanService& registers() { return _registers; }
    /** The stock app's sessions and actions. */
    StockAppLanService& stockApp() { return _stockApp; }
    /** The contingency register's snapshot, uploads and pending batches. */
    HolvanoLanService& holvano() { return _holvano; }

    /** Where refreshPricing() reads the pricing settings; UI thread. */
    void setPricingSource(std::function<LanPricingSnapshot()> source);
    /** Hands the companion-app handlers a fresh copy of the pricing settings; UI thread. */
    void refreshPricing();

    /** The supplier catalogues received over the network, read from disk by the first start(). */
    PendingSupplierCatalogs& pendingCatalogs() { return _pendingCatalogs; }

    /** Routes one accepted request by capability; runs on host worker threads. */
    KorvelLanResponse dispatch(const KorvelLanIdentity& identity, const KorvelLanRequest& request);

Q_SIGNALS:
    void runningChanged(bool running);
    void stateChanged(LanHostState state);

private:
    QList<KorvelLanClientPolicy> buildPolicies(const LanSettings& settings, bool distribution, bool inventory,
                                               bool registers, bool holvano);
    /** Looks device keys of @p kind up through @p db. */
    KorvelLanDeviceKeyLookup keyLookup(const QString& kind, RepositoryRunner& db);
    KorvelLanResponse handleInventory(const KorvelLanRequest& request, const QString& appName);
    KorvelLanResponse handleHolvano(const KorvelLanRequest& request);
    /**
     * "submitCatalog" of the supplier app and of the stock app: no session, the catalogue's signature
     * vouches for it (the stock app's device key still signs the request).
     */
    KorvelLanResponse handleSubmitCatalog(const KorvelLanRequest& request);
    KorvelLanResponse requestPairing(const KorvelJsonObject& payload, const QString& appId, const QString& kind,
                                     const QString& defaultName);
    static KorvelLanResponse guarded(const std::function<KorvelLanResponse()>& action);
    KorvelLanLabels labels() const;
    ActingParty hostActing() const;
    void startHost(bool distribution, bool inventory, bool registers, bool holvano);
    void setState(LanHostState state);

    RepositoryRunner& _db;
    QString _deviceId;
    std::function<LanSettings()> _settings;
    KorvelLanEndpoint _endpoint;
    Clock _clock;
    RegisterLanService _registers;
    PendingSupplierCatalogs _pendingCatalogs;
    std::shared_ptr<LanSignatureLedger> _ledger;
    mutable std::mutex _mutex;
    KorvelLanLabels _labels;
    StockAppLanService _stockApp;
    HolvanoLanService _holvano;
    std::function<LanPricingSnapshot()> _pricingSource;
    /** Set and cleared under _mutex: a revoke reaches it from the database's thread. */
    std::unique_ptr<KorvelLanHost> _host;
    LanHostState _state = LanHostState::stopped;
    /**
     * Whether this run of the host takes supplier catalogues (the supplier-import module was on when it
     * started): the supplier app's policy exists only then, and the stock app's "submitCatalog" is
     * refused otherwise. Read by the host's worker threads.
     */
    std::atomic<bool> _acceptsCatalogs = false;
};

} // namespace korvel
