/*
 * Serves a paired contingency tablet: it lists the active users, hands out an offline copy of the
 * catalogue behind a PIN, and takes back batches of sales, cash movements and open tickets.
 * handle() puts a guard around dispatch(), which picks the action by name; each action runs the
 * device check before it reads or stores records. An upload is hashed, tried against the
 * integration and stored as pending, and applyBatch() or rejectBatch() settles it later. Pricing
 * settings are pushed in through setPricing() and copied out under a mutex, because requests run
 * on the host's worker threads.
 */
#include "lan/holvano_lan_service.h"

#include "core/access/permissions.h"
#include "core/catalog/product_display.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/lan_payload_reader.h"
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/exchange_rate.h"
#include "korvel_register_shared/pin_hash.h"
#include "lan/companion_device_check.h"
#include "lan/holvano_batch_integration.h"
#include "lan/holvano_payload.h"
#include "lan/lan_json_values.h"
#include "lan/lan_request_guard.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/inventory_mobile_repository.h"
#include "repositories/product_repository.h"
#include "repositories/repository_runner.h"
#include "repositories/user_repository.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

const QString holvanoKind = QStringLiteral("holvano");

/**
 * Whose PIN hash may travel to a tablet that can be lost: cashiers and other non-administrative users, and
 * the user who just gave the PIN (an owner working alone still sells offline); never an unsalted hash or
 * a temporary PIN (that user logs in here first).
 */
bool sharesPinHash(const User& user, const QString& pinUserId, const QString& factory)
{
    // With administrators A and D and cashiers B and C, all with hashes fit to share, a snapshot
    // behind B's PIN carries B and C, and one behind A's PIN carries A, B and C; D is in neither.
    if (Permissions::isAdminRole(user.role) && user.id != pinUserId)
        return false;
    return !PinHash::needsRehash(user.pinHash) && !PinHash::isTemporary(user.pinHash, factory);
}

KorvelJsonObject snapshotProduct(const InventoryCatalogProduct& entry)
{
    const Product& product = entry.product;
    return {{QStringLiteral("id"), product.id},
            {QStringLiteral("name"), ProductDisplayName::displayName(product)},
            {QStringLiteral("code"), entry.codes.isEmpty() ? product.internalCode : entry.codes.first()},
            {QStringLiteral("codes"), lanTextList(entry.codes)},
            {QStringLiteral("unit"), product.unit},
            {QStringLiteral("salePriceCents"), product.salePriceCents}};
}

KorvelJsonObject snapshotSaleMode(const SaleMode& mode)
{
    // An unset label or preset price still sends its key, with an empty JSON value. A mode without
    // a preset quantity sends its allowed increment in that place: no preset and an increment of
    // 0.25 gives a presetQuantity of 0.25.
    return {
        {QStringLiteral("id"), mode.id},
        {QStringLiteral("productId"), mode.productId},
        {QStringLiteral("modeType"), mode.modeType},
        {QStringLiteral("label"), mode.label ? KorvelJsonValue(*mode.label) : KorvelJsonValue()},
        {QStringLiteral("presetQuantity"), lanReal(mode.presetQuantity ? mode.presetQuantity : mode.allowedIncrement)},
        {QStringLiteral("presetPriceCents"),
         mode.presetPriceCents ? KorvelJsonValue(*mode.presetPriceCents) : KorvelJsonValue()},
        {QStringLiteral("autoApply"), mode.autoApply}};
}

/** The user ids of every sale, cash movement and open ticket, empty ones left out. */
QSet<QString> batchUsers(const KorvelJsonObject& payload)
{
    // A set, so ten sales of one cashier count once; storeUpload() needs its size to be 1 to tie
    // the batch to a single shift.
    QSet<QString> users;
    for (const QStringView key : {u"sales", u"cashMovements", u"openTickets"}) {
        for (const KorvelJsonObject& element : holvanoObjects(payload, key)) {
            const QString userId = LanPayloadReader(element).rawText(u"userId").value_or(QString());
            if (!userId.isEmpty())
                users.insert(userId);
        }
    }
    return users;
}

/**
 * The sum of a number member of the elements (missing counts 0); nothing when one of them passes the
 * largest amount that may be entered or the sum does not fit in 64 bits.
 */
std::optional<qint64> sumOf(const std::vector<KorvelJsonObject>& elements, QStringView key)
{
    // Starting at 0 makes an empty list sum to 0, so a batch of open tickets alone is stored with
    // zero totals. Amounts 1500 and 250 give 1750. An addition that overflows empties the sum, and
    // the loop must stop there because the next round would dereference it.
    std::optional<qint64> sum = 0;
    for (const KorvelJsonObject& element : elements) {
        const qint64 amount = LanPayloadReader(element).integer(key).value_or(0);
        if (!EntryBounds::isAcceptedAmount(amount))
            return std::nullopt;
        sum = CheckedCents::add(*sum, amount);
        if (!sum)
            break;
    }
    return sum;
}

/**
 * The refusal of a batch that carries a sale twice, or a sale another pending batch carries: only one of
 * them could ever be integrated, and the other would hold the shift's close. A sale already stored is
 * refused by the trial integration.
 */
std::optional<QString> repeatedSale(HolvanoBatchRepository& batches, const std::vector<KorvelJsonObject>& sales)
{
    QSet<QString> seen;
    for (const KorvelJsonObject& sale : sales) {
        const QString id = LanPayloadReader(sale).rawText(u"id").value_or(QString());
        if (id.isEmpty())
            continue;
        if (seen.contains(id))
            return QStringLiteral("La venta %1 viene dos veces en el lote.").arg(id);
        seen.insert(id);
        // Asked before storeUpload() inserts the new batch, so a match is always another batch and
        // not the one being uploaded.
        if (const std::optional<QString> other = batches.pendingBatchWithSale(id))
            return QStringLiteral("La venta %1 ya viene en el lote %2, pendiente de integrar.").arg(id, *other);
    }
    return std::nullopt;
}

/** True when a cash movement pays out no amount above zero, which integration would refuse. */
bool anyInvalidSupplierPayment(const std::vector<KorvelJsonObject>& movements)
{
    return std::any_of(movements.begin(), movements.end(),
                       [](const KorvelJsonObject& movement) { return !supplierPaymentCents(movement); });
}

} // namespace

HolvanoLanService::HolvanoLanService(RepositoryRunner& db, QString hostDeviceId, Clock clock, QObject* parent)
    : QObject(parent)
    , _db(db)
    , _hostDeviceId(std::move(hostDeviceId))
    , _clock(clock)
{ }

// Replaces the settings as a whole under the lock, so a worker thread preparing a snapshot sees
// the old set or the new one, not a mix of both.
void HolvanoLanService::setPricing(const LanPricingSnapshot& pricing)
{
    std::lock_guard lock(_mutex);
    _pricing = pricing;
}

LanPricingSnapshot HolvanoLanService::pricing()
{
    std::lock_guard lock(_mutex);
    return _pricing;
}

// The atomic increment yields its own result, so two threads that bump at the same moment emit
// different numbers; the first emission carries 1.
void HolvanoLanService::bump()
{
    Q_EMIT changed(++_changeCount);
}

// The guard turns what an action throws, such as a refused device check or a value of the wrong
// kind, into a reply, so the methods below can throw freely.
KorvelLanResponse HolvanoLanService::handle(const KorvelLanRequest& request)
{
    return guardLanAction([&] { return dispatch(request); });
}

// Names must match exactly. Ping and pairing have no branch here because
// InventoryLanService::handleHolvano answers them before it calls handle().
KorvelLanResponse HolvanoLanService::dispatch(const KorvelLanRequest& request)
{
    if (request.action == u"listHolvanoUsers")
        return listUsers(request.payload);
    if (request.action == u"downloadHolvanoSnapshot")
        return snapshot(request.payload);
    if (request.action == u"uploadHolvanoBatch")
        return upload(request.payload);
    return KorvelLanResponse::failure(QStringLiteral("Acción desconocida"));
}

// The device check and the read share one database job, and a refused device throws before a user
// is read. The list carries id and name alone: no PIN has been given at this point, so no hash
// leaves here.
KorvelLanResponse HolvanoLanService::listUsers(const KorvelJsonObject& payload)
{
    const QString deviceId = LanPayloadReader(payload).text(u"deviceId").value_or(QString());
    return awaitDatabase(_db.runAs(ActingParty {QString(), deviceId},
                                   [deviceId](Repositories& repositories) {
                                       requireCompanionDevice(repositories, deviceId, holvanoKind);
                                       KorvelJsonArray users;
                                       for (const User& user : repositories.users().active())
                                           users.emplace_back(KorvelJsonObject {{QStringLiteral("id"), user.id},
                                                                                {QStringLiteral("name"), user.name}});
                                       return KorvelLanResponse::success({{QStringLiteral("users"), std::move(users)}});
                                   })
                             .future());
}

// Each step waits for the one before: device check and login read, PIN check, recording of the
// attempt, catalogue read, sync mark. A wrong PIN ends the request after the attempt is recorded
// and before the catalogue is read.
KorvelLanResponse HolvanoLanService::snapshot(const KorvelJsonObject& payload)
{
    const LanPayloadReader reader(payload);
    const QString deviceId = reader.text(u"deviceId").value_or(QString());
    const QString userId = reader.rawText(u"userId").value_or(QString());
    const QString pin = reader.rawText(u"pin").value_or(QString());
    const LanPricingSnapshot settings = pricing();
    const ActingParty acting {QString(), deviceId};
    // Short steps on the writer (the device check, which notes when it was seen, the login's audit row,
    // the sync mark), the PIN's key derivation on this request's thread and the catalogue on the read
    // pool: no sale waits for a snapshot.
    const auto [device, login] = awaitDatabase(
        _db.runAs(acting,
                   [deviceId, userId](Repositories& repositories) {
                       const InventoryMobileDevice found = requireCompanionDevice(repositories, deviceId, holvanoKind);
                       return std::pair {found, repositories.users().readPinLogin(userId)};
                   })
            .future());
    const UserRepository::PinCheck check = UserRepository::checkPinLogin(login, pin);
    // The reply follows what recordPinLogin() returns, not the check alone, so an attempt that
    // could not be recorded does not open the snapshot.
    const bool verified = awaitDatabase(
        _db.runAs(acting, [login, check, pin](Repositories& repositories) {
               return repositories.users().recordPinLogin(login, check, pin);
           }).future());
    if (!verified)
        return KorvelLanResponse::failure(QStringLiteral("Usuario o PIN incorrecto"));
    KorvelJsonObject data = awaitDatabase(_db.readBulkAs(acting, [this, userId, settings](Repositories& repositories) {
                                              return buildSnapshot(repositories, userId, settings);
                                          }).future());
    // Marked after the build, so a snapshot that failed to build does not count as a sync. Waiting
    // for it makes a failed mark fail the request too.
    _db.runAs(acting, [deviceId = device.id](Repositories& repositories) {
           repositories.inventoryMobile().markDataSync(deviceId);
       })
        .future()
        .waitForFinished(); // rethrows what it threw
    return KorvelLanResponse::success(std::move(data));
}

// Assembles the whole document from the given repositories and the settings copy. Users whose hash
// may not be shared are left out entirely, so this list can be shorter than the one listUsers()
// sends.
KorvelJsonObject HolvanoLanService::buildSnapshot(Repositories& repositories, const QString& pinUserId,
                                                  const LanPricingSnapshot& settings) const
{
    const QString factory = installationFactoryPin(repositories);
    KorvelJsonArray users;
    for (const User& user : repositories.users().active()) {
        if (sharesPinHash(user, pinUserId, factory))
            users.emplace_back(KorvelJsonObject {{QStringLiteral("id"), user.id},
                                                 {QStringLiteral("name"), user.name},
                                                 {QStringLiteral("pinHash"), user.pinHash}});
    }
    KorvelJsonArray products;
    KorvelJsonArray saleModes;
    ProductRepository& catalog = repositories.products();
    // Fetched once for the whole catalogue instead of once per product. The modes go out as one
    // flat list tied back by productId; a product without modes looks up an empty vector and adds
    // nothing.
    const QHash<QString, std::vector<SaleMode>> modes = catalog.saleModesByProduct();
    for (const InventoryCatalogProduct& entry : catalog.getInventoryCatalog()) {
        products.emplace_back(snapshotProduct(entry));
        for (const SaleMode& mode : modes.value(entry.product.id))
            saleModes.emplace_back(snapshotSaleMode(mode));
    }
    const std::optional<BusinessProfile> profile = repositories.businessProfile().getProfile();
    const QString businessName = profile && profile->businessName && !profile->businessName->isEmpty()
        ? *profile->businessName
        : QStringLiteral("Korvel POS");
    // Stays empty while the settings are not loaded or when their text gives no rate, so the
    // tablet receives no rate at all. Rounding differs: it goes out as true until the settings are
    // loaded.
    KorvelJsonValue rateMillis;
    if (const std::optional<ExchangeRate> rate = ExchangeRate::fromSetting(settings.exchangeRate);
        settings.loaded && rate)
        rateMillis = KorvelJsonValue(rate->millis());
    // The version is the UTC moment of the build, to the millisecond. An upload must send
    // mainRegisterDeviceId back, and storeUpload() refuses a batch that names another register.
    return {{QStringLiteral("version"), _clock.now().toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("businessName"), businessName},
            {QStringLiteral("mainRegisterDeviceId"), _hostDeviceId},
            {QStringLiteral("users"), std::move(users)},
            {QStringLiteral("products"), std::move(products)},
            {QStringLiteral("saleModes"), std::move(saleModes)},
            {QStringLiteral("exchangeRateMillis"), rateMillis},
            {QStringLiteral("salesRoundingEnabled"), settings.loaded ? settings.rounding.salesEnabled : true}};
}

// Prepares text and hash on the request's thread, stores them in one database job and emits
// changed() only after that job has finished. A refusal or a repeated upload leaves the outcome's
// stored flag false and emits nothing.
KorvelLanResponse HolvanoLanService::upload(const KorvelJsonObject& payload)
{
    const QString deviceId = LanPayloadReader(payload).text(u"deviceId").value_or(QString());
    KorvelJsonObject content = payload;
    // These members describe the sender, not the batch. Were they hashed, a batch sent again after
    // the tablet was renamed would look like other content under the same id and be refused.
    for (const QStringView key : {u"deviceId", u"deviceName", u"deviceCredential"})
        content.remove(key);
    const QString batchId = LanPayloadReader(content).text(u"batchId").value_or(QString());
    if (batchId.isEmpty())
        return KorvelLanResponse::failure(QStringLiteral("Lote inválido"));
    const QString json = toCompactJson(content);
    const QString hash = lanSha256Hex(json);
    const UploadOutcome outcome
        = awaitDatabase(_db.runAs(ActingParty {QString(), deviceId},
                                  [this, deviceId, content, batchId, hash, json](Repositories& repositories) {
                                      const InventoryMobileDevice device
                                          = requireCompanionDevice(repositories, deviceId, holvanoKind);
                                      return storeUpload(repositories, device, content, batchId, hash, json);
                                  })
                            .future());
    if (outcome.stored)
        bump();
    return outcome.response;
}

// The order matters: a known id is answered from its row, then payload, register and shift are
// checked, and the trial integration comes last because it needs the row in place. Each refusal
// returns with stored left false.
HolvanoLanService::UploadOutcome HolvanoLanService::storeUpload(Repositories& repositories,
                                                                const InventoryMobileDevice& device,
                                                                const KorvelJsonObject& payload, const QString& batchId,
                                                                const QString& hash, const QString& json)
{
    HolvanoBatchRepository batches(repositories.database());
    // Looked up before the register and shift checks, so a tablet that lost the first reply can
    // send the batch again and learn its state even after the shift has closed.
    if (const std::optional<HolvanoBatch> stored = batches.find(batchId)) {
        if (stored->payloadHash != hash)
            return {
                KorvelLanResponse::failure(QStringLiteral("El identificador del lote ya existe con otro contenido"))};
        if (stored->status == u"rejected")
            return {KorvelLanResponse::failure(QStringLiteral("El lote fue rechazado en la caja principal."))};
        // A pending batch answers applied false and pendingApproval true; an applied one answers
        // the reverse.
        return {KorvelLanResponse::success({{QStringLiteral("applied"), stored->status == u"applied"},
                                            {QStringLiteral("pendingApproval"), stored->status == u"pending"}})};
    }
    if (LanPayloadReader(payload).rawText(u"mainRegisterDeviceId").value_or(QString()) != _hostDeviceId)
        return {KorvelLanResponse::failure(QStringLiteral("La copia de Holvane pertenece a otra caja principal"))};
    const std::vector<KorvelJsonObject> sales = holvanoObjects(payload, u"sales");
    const std::vector<KorvelJsonObject> movements = holvanoObjects(payload, u"cashMovements");
    if (sales.empty() && movements.empty() && holvanoObjects(payload, u"openTickets").empty())
        return {KorvelLanResponse::failure(QStringLiteral("El lote está vacío"))};
    const QSet<QString> users = batchUsers(payload);
    // No user at all is refused as well, which happens when no entry names one. The begin() below
    // may be dereferenced only because this check has passed.
    if (users.size() != 1)
        return {KorvelLanResponse::failure(QStringLiteral("Cada lote debe pertenecer a un solo cajero"))};
    const QString cashier = *users.begin();
    const std::optional<CashRegister> shift = repositories.cashRegisters().openRegister(_hostDeviceId);
    if (!shift || shift->openedBy != cashier)
        return {KorvelLanResponse::failure(
            QStringLiteral("Abre en la caja principal el turno del mismo cajero antes de recibir el lote"))};
    // Refused now rather than stored: a pending batch that can never be integrated blocks the shift's close.
    if (anyInvalidSupplierPayment(movements))
        return {KorvelLanResponse::failure(invalidSupplierPaymentMessage())};
    if (const std::optional<QString> repeated = repeatedSale(batches, sales))
        return {KorvelLanResponse::failure(*repeated)};
    const std::optional<qint64> salesTotal = sumOf(sales, u"totalCents");
    const std::optional<qint64> paymentsTotal = sumOf(movements, u"amountCents");
    if (!salesTotal || !paymentsTotal)
        return {KorvelLanResponse::failure(CheckedCents::tooLargeMessage())};

    HolvanoBatch batch;
    batch.id = batchId;
    batch.deviceId = device.id;
    batch.registerId = shift->id;
    batch.userId = cashier;
    batch.payloadHash = hash;
    batch.payloadJson = json;
    batch.status = QStringLiteral("pending");
    batch.saleCount = static_cast<qint64>(sales.size());
    batch.salesTotalCents = *salesTotal;
    batch.providerPaymentsCents = *paymentsTotal;
    batch.createdAt = _clock.now().toSecsSinceEpoch();
    // Stored only when it integrates now (an empty sale, a total that does not match its lines, a product
    // gone): a pending batch that integration refuses would hold the shift's close.
    SqlTransaction storing(repositories.database().connection());
    // refusal() is given nothing but the batch id, so the row must be inserted before the trial
    // can find it.
    batches.insert(batch);
    const std::optional<QString> refusal
        = HolvanoBatchIntegration(repositories, _hostDeviceId, _clock).refusal(batchId);
    // Returning here skips commit(), so the inserted row is not kept and the same batch id can be
    // sent again once the cause is gone.
    if (refusal)
        return {KorvelLanResponse::failure(*refusal)};
    storing.commit();
    return {KorvelLanResponse::success({{QStringLiteral("applied"), false}, {QStringLiteral("pendingApproval"), true}}),
            true};
}

AsyncTask<std::vector<PendingHolvanoBatch>> HolvanoLanService::pendingBatches()
{
    return _db.run(
        [](Repositories& repositories) { return HolvanoBatchRepository(repositories.database()).pending(); });
}

void HolvanoLanService::watchPendingBatches(QObject* receiver,
                                            std::function<void(const std::vector<PendingHolvanoBatch>&)> onBatches,
                                            std::function<void(const KorvelError&)> onError)
{
    _db.watch<std::vector<PendingHolvanoBatch>>(
        HolvanoBatchRepository::tables(), receiver,
        [](Repositories& repositories) { return HolvanoBatchRepository(repositories.database()).pending(); },
        std::move(onBatches), std::move(onError));
}

// Runs as the signed-in operator, unlike the tablet's requests, which name an acting party without
// a user. A batch applied earlier gives false and no signal, and an exception skips bump(). The
// queued work holds this object, which must outlive it.
AsyncTask<bool> HolvanoLanService::applyBatch(const QString& batchId)
{
    return _db.run([this, batchId](Repositories& repositories) {
        const bool appliedNow = HolvanoBatchIntegration(repositories, _hostDeviceId, _clock).apply(batchId);
        if (appliedNow)
            bump();
        return appliedNow;
    });
}

// There is no result to test here, so the counter moves whenever reject() returns without
// throwing.
AsyncTask<void> HolvanoLanService::rejectBatch(const QString& batchId)
{
    return _db.run([this, batchId](Repositories& repositories) {
        HolvanoBatchIntegration(repositories, _hostDeviceId, _clock).reject(batchId);
        bump();
    });
}

} // namespace korvel
