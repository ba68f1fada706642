#include "lan/register_lan_service.h"

#include "core/access/permissions.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/lan_payload_reader.h"
#include "korvel_register_shared/pin_hash.h"
#include "korvel_register_shared/preferences.h"
#include "lan/lan_request_guard.h"
#include "lan/register_checkout_action.h"
#include "lan/register_shift_actions.h"
#include "lan/register_stock_actions.h"
#include "lan/register_ticket_actions.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/repository_runner.h"
#include "repositories/user_repository.h"

#include <QDebug>
#include <QHash>

namespace korvel {

namespace {

const QString hostName = QStringLiteral("la caja principal");
const QString defaultRegisterName = QStringLiteral("Caja conectada");
constexpr qsizetype maxRegisterName = 40;

/** Waits on a host handler thread for work submitted to the database; rethrows its failure. */
template <typename Result> Result await(QFuture<Result> future)
{
    return future.result();
}

using SessionActionFunction = KorvelJsonObject (*)(const RegisterActionContext&);

/**
 * One request of a session's action, as its steps see it: each step runs with the request's payload, its
 * session and the pricing copy, as {session user, register device}. The steps are submitted and awaited on
 * the handler thread, so each carries the lane of the device that sent the request (WorkLane).
 */
class SessionRequest
{
public:
    SessionRequest(RepositoryRunner& db, KorvelJsonObject payload, RegisterSession session, RegisterPricing prices)
        : _db(db)
        , _payload(std::move(payload))
        , _session(std::move(session))
        , _prices(std::move(prices))
    { }

    /** Runs step(context) on the writer and answers what it answered. */
    template <typename Step> auto onWriter(Step step) const
    {
        return await(_db.runAs(acting(), withContext(std::move(step))).future());
    }

    /** Runs step(context) on the read pool, in one snapshot, and answers what it answered. */
    template <typename Step> auto onReadPool(Step step) const
    {
        return await(_db.readAs(acting(), withContext(std::move(step))).future());
    }

private:
    ActingParty acting() const { return {_session.userId, _session.deviceId}; }

    /** step(context) as a function of the repositories it is given; it captures copies. */
    template <typename Step> auto withContext(Step step) const
    {
        return [step = std::move(step), payload = _payload, session = _session,
                prices = _prices](Repositories& repositories) {
            const LanPayloadReader reader(payload);
            return step(RegisterActionContext {repositories, session, reader, prices});
        };
    }

    RepositoryRunner& _db;
    KorvelJsonObject _payload;
    RegisterSession _session;
    RegisterPricing _prices;
};

/** An action that needs a session: it runs its steps for the request and answers the action's result. */
using SessionAction = std::function<KorvelJsonObject(const SessionRequest&)>;

/** An action run whole on the writer: what writes, and the reads that decide a write. */
SessionAction onWriter(SessionActionFunction action)
{
    return [action](const SessionRequest& request) { return request.onWriter(action); };
}

/** An action that only reads: it runs on the read pool, and never waits behind another device's sales. */
SessionAction onReadPool(SessionActionFunction action)
{
    return [action](const SessionRequest& request) { return request.onReadPool(action); };
}

/**
 * An action in two steps: @p onWriterStep finds on the writer what only the writer's connection knows, and
 * @p onReadPoolStep, given what it found, does the rest of the work on the read pool. The writer is held
 * for the first step only. The read step starts after the writer step ended, so it sees at least what that
 * step saw, and reads the rows as they are by then (a product renamed meanwhile, under its new name).
 */
template <typename Found>
SessionAction writerThenReadPool(Found (*onWriterStep)(const RegisterActionContext&),
                                 KorvelJsonObject (*onReadPoolStep)(const RegisterActionContext&, const Found&))
{
    return [onWriterStep, onReadPoolStep](const SessionRequest& request) {
        const Found found = request.onWriter(onWriterStep);
        return request.onReadPool(
            [onReadPoolStep, found](const RegisterActionContext& context) { return onReadPoolStep(context, found); });
    };
}

/** The actions that need a session, by name. */
const QHash<QString, SessionAction>& sessionActions()
{
    static const QHash<QString, SessionAction> actions {
        {QStringLiteral("state"), onReadPool(&RegisterShiftActions::state)},
        {QStringLiteral("openRegister"), onWriter(&RegisterShiftActions::openRegister)},
        {QStringLiteral("cashMovement"), onWriter(&RegisterShiftActions::cashMovement)},
        {QStringLiteral("closeRegister"), onWriter(&RegisterShiftActions::closeRegister)},
        {QStringLiteral("history"), onReadPool(&RegisterShiftActions::history)},
        // The product search's index lives in memory on the writer's connection, kept fresh as it writes (a
        // read connection would build it anew after every sale of the shop): the writer only finds the
        // matching ids; loading, ranking and the stock of what it found are read on the read pool.
        {QStringLiteral("searchProducts"),
         writerThenReadPool(&RegisterTicketActions::searchMatches, &RegisterTicketActions::searchProducts)},
        // Opens a ticket when the register has none: a write.
        {QStringLiteral("ticketState"), onWriter(&RegisterTicketActions::ticketState)},
        {QStringLiteral("createTicket"), onWriter(&RegisterTicketActions::createTicket)},
        {QStringLiteral("renameTicket"), onWriter(&RegisterTicketActions::renameTicket)},
        {QStringLiteral("deleteTicket"), onWriter(&RegisterTicketActions::deleteTicket)},
        {QStringLiteral("setTicketClient"), onWriter(&RegisterTicketActions::setTicketClient)},
        {QStringLiteral("addTicketProduct"), onWriter(&RegisterTicketActions::addTicketProduct)},
        {QStringLiteral("setTicketQuantity"), onWriter(&RegisterTicketActions::setTicketQuantity)},
        {QStringLiteral("removeTicketItem"), onWriter(&RegisterTicketActions::removeTicketItem)},
        {QStringLiteral("applyPromotion"), onWriter(&RegisterTicketActions::applyPromotion)},
        {QStringLiteral("checkout"), onWriter(&registerCheckout)},
        {QStringLiteral("receiveGoods"), onWriter(&RegisterStockActions::receiveGoods)},
        {QStringLiteral("createProduct"), onWriter(&RegisterStockActions::createProduct)},
        {QStringLiteral("listWatchedProducts"), onReadPool(&RegisterStockActions::listWatchedProducts)},
        {QStringLiteral("recordWatchedCounts"), onWriter(&RegisterStockActions::recordWatchedCounts)},
    };
    return actions;
}

/** What the remote register may offer its user; advice only, the actions check for themselves. */
KorvelJsonObject loginFeatures(const User& user, const ModuleSet& modules)
{
    const auto allows = [&user](const char16_t* key) { return Permissions::allows(user, QString::fromUtf16(key)); };
    return {
        {QStringLiteral("sales"), true},
        {QStringLiteral("clients"), allows(u"clients") && modules.contains(ModuleKey::clients)},
        {QStringLiteral("cashMovements"), true},
        {QStringLiteral("receiveInventory"), allows(u"receive_inventory") && modules.contains(ModuleKey::inventory)},
        {QStringLiteral("createProducts"), allows(u"create_products")},
        {QStringLiteral("editProducts"), allows(u"edit_products")},
        {QStringLiteral("inventoryAdjustments"),
         allows(u"inventory_adjustments") && modules.contains(ModuleKey::inventory)},
        {QStringLiteral("manageFamilies"), allows(u"manage_families") && modules.contains(ModuleKey::families)},
        {QStringLiteral("watchedCounts"),
         allows(u"inventory_app_watched_counts") && modules.contains(ModuleKey::mobileDevices)},
        {QStringLiteral("settings"), allows(u"settings")},
        {QStringLiteral("reports"), allows(u"reports")},
    };
}

} // namespace

RegisterLanService::RegisterLanService(RepositoryRunner& db, QString hostDeviceId, Clock clock, QObject* parent)
    : QObject(parent)
    , _db(db)
    , _hostDeviceId(std::move(hostDeviceId))
    , _sessions(clock)
    , _throttle(5, 60, 300, clock)
{
    qRegisterMetaType<QList<ConnectedRegisterInfo>>();
}

void RegisterLanService::configure()
{
    purgeAndPublish();
}

QList<ConnectedRegisterInfo> RegisterLanService::connectedRegisters() const
{
    std::lock_guard lock(_mutex);
    return _connected;
}

int RegisterLanService::connectedCount() const
{
    std::lock_guard lock(_mutex);
    return static_cast<int>(_connected.size());
}

void RegisterLanService::setPricing(const RegisterPricing& pricing)
{
    std::lock_guard lock(_mutex);
    _pricing = pricing;
}

RegisterPricing RegisterLanService::pricing() const
{
    std::lock_guard lock(_mutex);
    return _pricing;
}

void RegisterLanService::purgeAndPublish()
{
    QList<ConnectedRegisterInfo> connected;
    bool countChanged = false;
    {
        std::lock_guard lock(_mutex);
        connected = _sessions.purge();
        countChanged = connected.size() != _connected.size();
        _connected = connected;
    }
    Q_EMIT connectedRegistersChanged(connected);
    if (countChanged)
        Q_EMIT connectedCountChanged(static_cast<int>(connected.size()));
}

std::optional<QString> RegisterLanService::liveRegisterName(const QString& deviceId)
{
    if (deviceId == _hostDeviceId)
        return hostName;
    purgeAndPublish();
    std::lock_guard lock(_mutex);
    return _sessions.nameOf(deviceId);
}

KorvelLanResponse RegisterLanService::handle(const KorvelLanIdentity&, const KorvelLanRequest& request)
{
    return guardLanAction([&] { return dispatch(request); });
}

KorvelLanResponse RegisterLanService::dispatch(const KorvelLanRequest& request)
{
    if (request.action == u"listUsers")
        return listUsers();
    if (request.action == u"login")
        return login(request.payload);
    if (request.action == u"logout")
        return logout(request.payload);
    const auto found = sessionActions().constFind(request.action);
    if (found == sessionActions().constEnd())
        return KorvelLanResponse::failure(QStringLiteral("Acción de caja desconocida"));
    const RegisterSession session = requireSession(request.payload);
    return KorvelLanResponse::success((*found)(SessionRequest(_db, request.payload, session, pricing())));
}

RegisterSession RegisterLanService::requireSession(const KorvelJsonObject& payload)
{
    const LanPayloadReader reader(payload);
    const QString token = reader.rawText(u"token").value_or(QString());
    // The host wrote the authenticated device here: a token only works for the register it was issued to.
    const QString deviceId = reader.text(u"deviceId").value_or(QString());
    purgeAndPublish();
    std::lock_guard lock(_mutex);
    std::optional<RegisterSession> session = _sessions.find(token, deviceId);
    if (!session)
        throw KorvelLanException(QStringLiteral("La sesión venció. Inicia sesión nuevamente."));
    return *session;
}

KorvelLanResponse RegisterLanService::listUsers()
{
    KorvelJsonArray users = await(_db.runAs(ActingParty {QString(), _hostDeviceId},
                                            [](Repositories& repositories) {
                                                KorvelJsonArray list;
                                                for (const User& user : repositories.users().active())
                                                    list.push_back(KorvelJsonObject {
                                                        {QStringLiteral("id"), user.id},
                                                        {QStringLiteral("name"), user.name},
                                                        {QStringLiteral("role"), user.role}});
                                                return list;
                                            })
                                      .future());
    return KorvelLanResponse::success(
        {{QStringLiteral("users"), std::move(users)}, {QStringLiteral("connectedRegisters"), connectedCount()}});
}

KorvelLanResponse RegisterLanService::login(const KorvelJsonObject& payload)
{
    purgeAndPublish();
    const LanPayloadReader reader(payload);
    const QString userId = reader.rawText(u"userId").value_or(QString());
    const QString pin = reader.rawText(u"pin").value_or(QString());
    const QString deviceId = reader.text(u"deviceId").value_or(QString());
    QString registerName = reader.text(u"registerName").value_or(QString()).left(maxRegisterName).trimmed();
    if (registerName.isEmpty())
        registerName = defaultRegisterName;
    if (deviceId.isEmpty())
        return KorvelLanResponse::failure(QStringLiteral("La caja no tiene identidad."));
    {
        std::lock_guard lock(_mutex);
        if (_throttle.isBlocked(userId))
            return KorvelLanResponse::failure(QStringLiteral("Demasiados intentos. Espera 5 minutos."));
    }
    // The PIN's key derivation runs on this request's thread, between a read and the login's short write.
    const ActingParty acting {QString(), deviceId};
    const UserRepository::PinLogin pinLogin
        = await(_db.readAs(acting, [userId](Repositories& r) { return r.users().readPinLogin(userId); }).future());
    const UserRepository::PinCheck check = UserRepository::checkPinLogin(pinLogin, pin);
    const KorvelLanResponse response = await(_db.runAs(acting, [=, this](Repositories& repositories) {
                                                    return loginOnWorker(repositories, pinLogin, check, pin, deviceId,
                                                                         registerName);
                                                }).future());
    // Publishes the new register, or the earlier session of this register that a refused login ended.
    purgeAndPublish();
    return response;
}

KorvelLanResponse RegisterLanService::loginOnWorker(Repositories& repositories,
                                                    const UserRepository::PinLogin& pinLogin,
                                                    const UserRepository::PinCheck& check, const QString& pin,
                                                    const QString& deviceId, const QString& registerName)
{
    UserRepository& users = repositories.users();
    const QString& userId = pinLogin.userId;
    const bool accepted = users.recordPinLogin(pinLogin, check, pin);
    const std::optional<User> user = users.getById(userId);
    if (!accepted || !user || !user->active || user->deleted) {
        std::lock_guard lock(_mutex);
        _throttle.recordFailure(userId);
        return KorvelLanResponse::failure(QStringLiteral("Usuario o PIN incorrecto"));
    }
    const QString factoryPin = repositories.context().factoryPin ? repositories.context().factoryPin() : QString();
    if (PinHash::isTemporary(user->pinHash, factoryPin))
        return KorvelLanResponse::failure(QStringLiteral("Cambia el PIN temporal desde Korvel POS antes de conectarte."));

    CashRegisterRepository& shifts = repositories.cashRegisters();
    if (const std::optional<CashRegister> here = shifts.openRegister(deviceId); here && here->openedBy != user->id) {
        const std::optional<User> holder = users.getById(here->openedBy);
        return KorvelLanResponse::failure(
            QStringLiteral("Esta caja tiene un turno abierto de ") + (holder ? holder->name : QStringLiteral("otro cajero"))
            + QStringLiteral(". Pide que esa persona entre de nuevo, o haz Cambio de turno desde el equipo principal."));
    }
    {
        std::lock_guard lock(_mutex);
        _throttle.clear(userId);
        // The earlier token of this register stops working even if the login is refused further on.
        _sessions.removeDevice(deviceId);
    }
    const ModuleSet modules
        = BusinessProfileRepository::readableActiveModules(repositories.businessProfile().getProfile());
    if (const std::optional<CashRegister> elsewhere = shifts.openShiftElsewhere(deviceId, user->id)) {
        if (const std::optional<QString> live = liveRegisterName(elsewhere->deviceId))
            return KorvelLanResponse::failure(QStringLiteral("Tienes un turno abierto en ") + *live
                                              + QStringLiteral(". Ciérralo ahí antes de entrar en esta caja."));
        shifts.reclaimOpenShift(deviceId, user->id);
    }
    RegisterSession session;
    {
        std::lock_guard lock(_mutex);
        session = _sessions.open(user->id, user->name, deviceId, registerName);
    }
    return KorvelLanResponse::success({{QStringLiteral("token"), session.token},
                                       {QStringLiteral("userName"), session.userName},
                                       {QStringLiteral("deviceId"), session.deviceId},
                                       {QStringLiteral("registerName"), session.registerName},
                                       {QStringLiteral("features"), loginFeatures(*user, modules)}});
}

KorvelLanResponse RegisterLanService::logout(const KorvelJsonObject& payload)
{
    const LanPayloadReader reader(payload);
    const QString token = reader.rawText(u"token").value_or(QString());
    const QString deviceId = reader.text(u"deviceId").value_or(QString());
    {
        std::lock_guard lock(_mutex);
        // Only the register that holds the token may end it.
        if (_sessions.find(token, deviceId))
            _sessions.removeToken(token);
    }
    purgeAndPublish();
    return KorvelLanResponse::success();
}

} // namespace korvel
