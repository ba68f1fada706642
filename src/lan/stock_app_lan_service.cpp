/*
 * Answers the stock app's requests: a phone lists the users, logs in with a PIN to get a token,
 * and sends that token with its session actions. handle() leads to dispatch(), which sends
 * listUsers and login to their own methods and looks other actions up in the sessionActions()
 * table. A session action checks the token in memory, then the user's permission in the database
 * call, and then runs the StockAppActions function of its row. Request threads and the database
 * worker share the sessions, the throttle and the pricing under _mutex, which is not held while
 * waiting for the database.
 */
#include "lan/stock_app_lan_service.h"

#include "core/access/permissions.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/lan_payload_reader.h"
#include "korvel_register_shared/pin_hash.h"
#include "lan/companion_device_check.h"
#include "lan/lan_json_values.h"
#include "lan/lan_request_guard.h"
#include "lan/stock_app_actions.h"
#include "repositories/inventory_mobile_repository.h"
#include "repositories/repository_runner.h"
#include "repositories/user_repository.h"

#include <QHash>
#include <QUuid>
#include <algorithm>

namespace korvel {

namespace {

const QString invalidSession = QStringLiteral("Sesión inválida o expirada");
const QString noPermission = QStringLiteral("No tienes permiso para esta función");
const QString wrongLogin = QStringLiteral("Usuario o PIN incorrecto");

using ActionFunction = KorvelLanResponse (*)(const StockAppCall&);

/**
 * A session action: what it runs, the permission keys of which the user needs one, whether it only
 * reads (it then runs on the read pool, and never holds a sale on this computer or another register), and
 * whether that read is a bulk one (ReadKind::Bulk), such as the whole catalogue.
 */
struct SessionAction
{
    ActionFunction run;
    QStringList anyOf;
    bool onlyReads = false;
    bool bulk = false;
};

// Rows read in the order run, anyOf, onlyReads, bulk, and flags left out stay false. So applyAudit
// goes through runAs, findProduct through readAs, and downloadCatalog, with both flags true,
// through readBulkAs. An action that writes must leave onlyReads false. The table is a static
// local, built once even when several request threads make the first call together.
const QHash<QString, SessionAction>& sessionActions()
{
    const QString audit = QStringLiteral("inventory_app");
    const QString receive = QStringLiteral("inventory_app_receive");
    const QString offline = QStringLiteral("inventory_app_warehouse_offline");
    const QString watched = QStringLiteral("inventory_app_watched_counts");
    const QString daily = QStringLiteral("inventory_app_daily_sales");
    static const QHash<QString, SessionAction> actions {
        {QStringLiteral("findProduct"), {&StockAppActions::findProduct, {audit, receive}, true}},
        {QStringLiteral("applyAudit"), {&StockAppActions::applyAudit, {audit}}},
        {QStringLiteral("receiveGoods"), {&StockAppActions::receiveGoods, {receive}}},
        {QStringLiteral("downloadCatalog"), {&StockAppActions::downloadCatalog, {offline}, true, true}},
        {QStringLiteral("listWatchedProducts"), {&StockAppActions::listWatchedProducts, {watched}, true}},
        {QStringLiteral("recordWatchedCounts"), {&StockAppActions::recordWatchedCounts, {watched}}},
        {QStringLiteral("listOpenRegisters"), {&StockAppActions::listOpenRegisters, {daily}, true}},
        {QStringLiteral("registerSummary"), {&StockAppActions::registerSummary, {daily}, true}},
    };
    return actions;
}

// Both listUsers and checkLogin pass this to requireCompanionDevice, so the two hold a phone to
// the same kind.
const QString stockAppKind = QStringLiteral("inventory");

/** The session's user when active and allowed one of the keys; else "No tienes permiso para esta función". */
void requirePermission(Repositories& repositories, const QString& userId, const QStringList& anyOf)
{
    // The user is read again for each session action, so someone deactivated or stripped of a
    // permission after login is refused on the next request although the session is still live.
    const std::optional<User> user = repositories.users().getById(userId);
    if (!user || !user->active)
        throw KorvelLanException(noPermission);
    // One matching key is enough: findProduct accepts either inventory_app or
    // inventory_app_receive. An empty key list would refuse everyone, since any_of over nothing is
    // false.
    const bool allowed
        = std::any_of(anyOf.begin(), anyOf.end(), [&](const QString& key) { return Permissions::allows(*user, key); });
    if (!allowed)
        throw KorvelLanException(noPermission);
}

} // namespace

// The service and the login throttle get the same clock, so session expiry and throttling follow
// one time source, also when the caller passes its own.
StockAppLanService::StockAppLanService(RepositoryRunner& db, QString hostDeviceId, Clock clock, QObject* parent)
    : QObject(parent)
    , _db(db)
    , _hostDeviceId(std::move(hostDeviceId))
    , _clock(clock)
    , _loginThrottle(5, 60, 300, clock)
{ }

// Only login() sends this copy, so a phone with a live session gets a change at its next login.
void StockAppLanService::setPricing(const LanPricingSnapshot& pricing)
{
    std::lock_guard lock(_mutex);
    _pricing = pricing;
}

KorvelLanResponse StockAppLanService::handle(const KorvelLanRequest& request, const QString& appName)
{
    // Exceptions from the steps below, such as a missing session or permission, must become
    // replies here, because handle() promises its callers not to throw.
    return guardLanAction([&] { return dispatch(request, appName); });
}

KorvelLanResponse StockAppLanService::dispatch(const KorvelLanRequest& request, const QString& appName)
{
    // listUsers and login are matched before the table because they need no token: they are the
    // steps that lead to one.
    if (request.action == u"listUsers")
        return listUsers(request.payload);
    if (request.action == u"login")
        return login(request.payload, appName);
    const auto action = sessionActions().constFind(request.action);
    // An unknown action is refused before any token is looked at, and past this point
    // sessionAction can rely on the row being there.
    if (action == sessionActions().constEnd())
        return KorvelLanResponse::failure(QStringLiteral("Acción desconocida"));
    return sessionAction(request, action->anyOf, action->onlyReads, action->bulk);
}

KorvelLanResponse StockAppLanService::listUsers(const KorvelJsonObject& payload)
{
    const QString deviceId = LanPayloadReader(payload).text(u"deviceId").value_or(QString());
    // Nobody has logged in yet, so the acting party has an empty user and only the device id.
    return awaitDatabase(_db.runAs(ActingParty {QString(), deviceId},
                                   [deviceId](Repositories& repositories) {
                                       // This check comes first, so a device it refuses is not
                                       // sent any user names.
                                       requireCompanionDevice(repositories, deviceId, stockAppKind);
                                       KorvelJsonArray users;
                                       for (const User& user : repositories.users().active()) {
                                           if (Permissions::hasInventoryAppAccess(user))
                                               users.push_back(KorvelJsonObject {{QStringLiteral("id"), user.id},
                                                                                 {QStringLiteral("name"), user.name},
                                                                                 {QStringLiteral("role"), user.role}});
                                       }
                                       return KorvelLanResponse::success({{QStringLiteral("users"), std::move(users)}});
                                   })
                             .future());
}

KorvelLanResponse StockAppLanService::login(const KorvelJsonObject& payload, const QString& appName)
{
    const LanPayloadReader reader(payload);
    const QString deviceId = reader.text(u"deviceId").value_or(QString());
    const QString userId = reader.rawText(u"userId").value_or(QString());
    const QString pin = reader.rawText(u"pin").value_or(QString());
    // The PIN's key derivation runs on this request's thread, between a read and the login's short write.
    const ActingParty acting {QString(), deviceId};
    // The login takes two database calls: this one reads what the PIN check needs, and the second,
    // in checkLogin, judges and records the attempt. The check between them then keeps no database
    // thread busy.
    const UserRepository::PinLogin pinLogin = awaitDatabase(
        _db.readAs(acting, [userId](Repositories& r) { return r.users().readPinLogin(userId); }).future());
    const UserRepository::PinCheck check = UserRepository::checkPinLogin(pinLogin, pin);
    const LoginOutcome outcome
        = awaitDatabase(_db.runAs(acting, [this, deviceId, pinLogin, check, pin](Repositories& repositories) {
                               return checkLogin(repositories, deviceId, pinLogin, check, pin);
                           }).future());
    // A refused login leaves here, before the lock below, so an earlier session of the same phone
    // stays live.
    if (outcome.error)
        return KorvelLanResponse::failure(*outcome.error);

    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QList<LanDeviceInfo> devices;
    KorvelJsonObject pricing;
    {
        std::lock_guard lock(_mutex);
        // This key must be spelled like the one checkLogin builds from the device id and the user
        // id, or failures counted there would outlive a successful login.
        _loginThrottle.clear(deviceId + u':' + userId);
        // Removing the phone's earlier sessions, whichever user they belong to, is what keeps one
        // session per phone. It has to come before the new entry is added, which carries the same
        // device id.
        std::erase_if(_sessions, [&](const auto& entry) { return entry.second.deviceId == deviceId; });
        const QDateTime now = _clock.now();
        // The expiry is fixed here: SessionSeconds is 28,800, so a login at 09:00 is good up to
        // and including 17:00. Both other times start at the login, and only lastSeenAt moves
        // later.
        _sessions.emplace_back(token,
                               Session {outcome.userId, outcome.userName, appName, deviceId, outcome.deviceName, now,
                                        now, now.addSecs(SessionSeconds)});
        devices = pruneAndList();
        pricing = pricingPayload();
    }
    publish(devices);
    return KorvelLanResponse::success({{QStringLiteral("token"), token},
                                       {QStringLiteral("userName"), outcome.userName},
                                       {QStringLiteral("features"), outcome.features},
                                       {QStringLiteral("pricing"), std::move(pricing)}});
}

// Runs inside the login's database call. The order matters: the device is checked, then the
// throttle, and only then is the attempt recorded, so a blocked attempt neither reaches
// recordPinLogin nor counts as another failure.
StockAppLanService::LoginOutcome StockAppLanService::checkLogin(Repositories& repositories, const QString& deviceId,
                                                                const UserRepository::PinLogin& pinLogin,
                                                                const UserRepository::PinCheck& check,
                                                                const QString& pin)
{
    const QString& userId = pinLogin.userId;
    const InventoryMobileDevice device = requireCompanionDevice(repositories, deviceId, stockAppKind);
    const QString key = device.id + u':' + userId;
    {
        // The database worker takes _mutex here, so no thread may wait for the database while
        // holding it, or the two would wait for each other.
        std::lock_guard lock(_mutex);
        if (_loginThrottle.isBlocked(key))
            return {QStringLiteral("Demasiados intentos. Espera 5 minutos."), {}, {}, {}, {}};
    }
    UserRepository& users = repositories.users();
    // Read afresh instead of relying on the first read, so that activity, permissions and the
    // temporary PIN test use the row as it is now.
    const std::optional<User> user = users.getById(userId);
    // Called before the user's state is tested, so the attempt is also passed on for an inactive
    // or missing user.
    const bool verified = users.recordPinLogin(pinLogin, check, pin);
    if (user && user->active && verified && Permissions::hasInventoryAppAccess(*user)) {
        // A correct but temporary PIN gets no session, yet it is not counted as a failure either.
        if (PinHash::isTemporary(user->pinHash, installationFactoryPin(repositories)))
            return {QStringLiteral("Cambia el PIN temporal desde Korvel POS antes de conectarte."), {}, {}, {}, {}};
        return {std::nullopt, user->id, user->name, device.name, features(*user)};
    }
    std::lock_guard lock(_mutex);
    _loginThrottle.recordFailure(key);
    // A wrong PIN, an unknown or inactive user and one without app access get the same answer, so
    // the phone cannot tell which it was.
    return {wrongLogin, {}, {}, {}, {}};
}

// Tells the phone what the user may do at login time. These flags grant nothing by themselves, as
// requirePermission checks the same keys again for each action.
KorvelJsonObject StockAppLanService::features(const User& user)
{
    const auto allows
        = [&](const char16_t* key) { return KorvelJsonValue(Permissions::allows(user, QString::fromUtf16(key))); };
    return {{QStringLiteral("audit"), allows(u"inventory_app")},
            {QStringLiteral("receive"), allows(u"inventory_app_receive")},
            {QStringLiteral("warehouseOffline"), allows(u"inventory_app_warehouse_offline")},
            {QStringLiteral("watchedCounts"), allows(u"inventory_app_watched_counts")},
            {QStringLiteral("dailySales"), allows(u"inventory_app_daily_sales")}};
}

// Reads _pricing without locking, so the caller must hold _mutex, as login() does. Before any
// pricing is loaded the object is empty and the login still succeeds.
KorvelJsonObject StockAppLanService::pricingPayload() const
{
    if (!_pricing.loaded)
        return {};
    const SteppedMarginConfig& stepped = _pricing.steppedMargin;
    return {{QStringLiteral("defaultMarginPercent"), lanReal(_pricing.defaultMarginPercent)},
            {QStringLiteral("method"), pricingMethodStorageValue(_pricing.method)},
            {QStringLiteral("roundingEnabled"), _pricing.rounding.enabled},
            {QStringLiteral("steppedMargin"),
             KorvelJsonObject {{QStringLiteral("enabled"), stepped.enabled},
                               {QStringLiteral("thresholdAmount"), lanReal(stepped.thresholdAmount)},
                               {QStringLiteral("marginBelowPercent"), lanReal(stepped.marginBelowPercent)},
                               {QStringLiteral("marginAbovePercent"), lanReal(stepped.marginAbovePercent)}}}};
}

KorvelLanResponse StockAppLanService::sessionAction(const KorvelLanRequest& request, const QStringList& anyOfKeys,
                                                    bool onlyReads, bool bulk)
{
    // Throws before anything is queued, so a request without a live session costs no database
    // call.
    const Session session = requireSession(request.payload);
    const ActionFunction run = sessionActions().value(request.action).run;
    const QString hostDeviceId = _hostDeviceId;
    const ActingParty acting {session.userId, session.deviceId};
    // The call owns copies of the session, the keys and the payload, as it runs on another thread.
    // StockAppCall only refers to the payload, and that reference points at the copy held here.
    auto call = [run, anyOfKeys, session, hostDeviceId, payload = request.payload](Repositories& repositories) {
        requirePermission(repositories, session.userId, anyOfKeys);
        return run(StockAppCall {repositories, payload, session.userId, session.deviceId, hostDeviceId});
    };
    // bulk matters only for reads; a row with onlyReads false goes through runAs whatever its bulk
    // flag says.
    if (!onlyReads)
        return awaitDatabase(_db.runAs(acting, std::move(call)).future());
    return awaitDatabase(
        (bulk ? _db.readBulkAs(acting, std::move(call)) : _db.readAs(acting, std::move(call))).future());
}

StockAppLanService::Session StockAppLanService::requireSession(const KorvelJsonObject& payload)
{
    const LanPayloadReader reader(payload);
    const QString token = reader.rawText(u"token").value_or(QString());
    const QString deviceId = reader.text(u"deviceId").value_or(QString());
    std::optional<Session> found;
    QList<LanDeviceInfo> devices;
    {
        std::lock_guard lock(_mutex);
        const auto entry = std::find_if(_sessions.begin(), _sessions.end(),
                                        [&](const auto& candidate) { return candidate.first == token; });
        const QDateTime now = _clock.now();
        // A token belongs to the phone that logged in with it: another paired phone cannot borrow it.
        if (entry != _sessions.end() && now <= entry->second.expiresAt && entry->second.deviceId == deviceId) {
            // Activity moves lastSeenAt, which orders the device list, but leaves expiresAt alone,
            // so use does not prolong a session.
            entry->second.lastSeenAt = now;
            // Copied while the lock is held, because another thread may erase the entry as soon as
            // it is released.
            found = entry->second;
        } else if (entry != _sessions.end() && entry->second.deviceId == deviceId) {
            _sessions.erase(entry);
        }
        devices = pruneAndList();
    }
    // Published before the throw, so receivers also hear of sessions that a refused request caused
    // to be dropped.
    publish(devices);
    if (!found)
        throw KorvelLanException(invalidSession);
    return *found;
}

QList<LanDeviceInfo> StockAppLanService::pruneAndList()
{
    const QDateTime now = _clock.now();
    // A session is kept at the exact second of its expiry, which matches the "now <= expiresAt"
    // test in requireSession.
    std::erase_if(_sessions, [&](const auto& entry) { return now > entry.second.expiresAt; });
    QList<LanDeviceInfo> devices;
    for (const auto& [token, session] : _sessions)
        devices.append({token, session.deviceId, session.deviceName, session.userId, session.userName,
                        session.createdAt, session.lastSeenAt});
    // Sessions with equal lastSeenAt keep their order in _sessions, the earlier login first.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const LanDeviceInfo& a, const LanDeviceInfo& b) { return a.lastSeenAt > b.lastSeenAt; });
    return devices;
}

void StockAppLanService::publish(const QList<LanDeviceInfo>& devices)
{
    // With a direct connection the receiver runs inside this call. _mutex is not recursive, so a
    // receiver calling connectedDevices() would deadlock if the lock were still held.
    Q_EMIT connectedDevicesChanged(devices);
}

// Does not emit, even when it drops expired sessions, so a receiver of the signal can call it
// without setting off another signal.
QList<LanDeviceInfo> StockAppLanService::connectedDevices()
{
    std::lock_guard lock(_mutex);
    return pruneAndList();
}

// This name hides QObject::disconnect within the class, so the Qt function needs its qualified
// name here. An unknown token removes nothing, but the list is still published.
void StockAppLanService::disconnect(const QString& token)
{
    QList<LanDeviceInfo> devices;
    {
        std::lock_guard lock(_mutex);
        std::erase_if(_sessions, [&](const auto& entry) { return entry.first == token; });
        devices = pruneAndList();
    }
    publish(devices);
}

// An action that already has its copy of the session runs to its end; the phone's next request
// with that token is refused.
void StockAppLanService::dropDeviceSessions(const QString& deviceId)
{
    QList<LanDeviceInfo> devices;
    {
        std::lock_guard lock(_mutex);
        std::erase_if(_sessions, [&](const auto& entry) { return entry.second.deviceId == deviceId; });
        devices = pruneAndList();
    }
    publish(devices);
}

} // namespace korvel
