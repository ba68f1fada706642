#include "lan/stock_app_actions.h"

#include "core/catalog/product_display.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/lan_payload_reader.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "lan/lan_json_values.h"
#include "repositories/cash_register_repository.h"
#include "repositories/family_sale_prices.h"
#include "repositories/insufficient_inventory_exception.h"
#include "repositories/inventory_mobile_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"
#include "repositories/watched_products_repository.h"

#include <QHash>
#include <cmath>

namespace korvel {

namespace {

const QString noOpenShift = QStringLiteral("No hay un turno abierto en Korvel POS");
const QString receiptReason = QStringLiteral("Entrada de inventario: proveedor (Korvel Inventario)");

/** A value that must be a JSON object; anything else fails the request like a value of the wrong kind. */
const KorvelJsonObject& requireObject(const KorvelJsonValue& value)
{
    if (!value.isObject())
        throw KorvelLanException(LanPayloadReader::rejection());
    return value.toObject();
}

KorvelJsonArray listOrEmpty(const KorvelJsonObject& payload, QStringView key)
{
    return LanPayloadReader(payload).list(key).value_or(KorvelJsonArray());
}

std::optional<CashRegister> hostRegister(const StockAppCall& call)
{
    return call.repositories.cashRegisters().openRegister(call.hostDeviceId);
}

KorvelJsonObject catalogItem(const InventoryCatalogProduct& entry)
{
    const Product& product = entry.product;
    return {{QStringLiteral("id"), product.id},
            {QStringLiteral("name"), ProductDisplayName::displayName(product)},
            {QStringLiteral("code"), product.internalCode},
            {QStringLiteral("codes"), lanTextList(entry.codes)},
            {QStringLiteral("unit"), product.unit},
            {QStringLiteral("salePriceCents"), product.salePriceCents},
            {QStringLiteral("costPriceCents"), product.costPriceCents.value_or(0)}};
}

std::optional<QString> cashierName(Repositories& repositories, const QString& userId)
{
    const std::optional<User> user = repositories.users().getById(userId);
    return user ? std::optional<QString>(user->name) : std::nullopt;
}

KorvelJsonValue optionalText(const std::optional<QString>& text)
{
    return text ? KorvelJsonValue(*text) : KorvelJsonValue();
}

/** A number as it was sent, for the audit reason; "null" when missing. */
QString sentNumber(const KorvelJsonObject& entry, QStringView key)
{
    LanPayloadReader(entry).real(key);
    const KorvelJsonValue value = entry.value(key);
    return value.isNull() ? QStringLiteral("null") : value.text();
}

/** What a batch did not apply of the entries it counted or skipped, one sentence each. */
using BatchNotes = QStringList;

/**
 * The quantity an entry moves of the product @p productId names, or nothing when the entry is skipped: no
 * such product, a fraction of a product sold by the piece (noted), or nothing left to move once a
 * near-whole amount of a piece is taken as the whole number it stands for.
 */
std::optional<double> entryQuantity(const StockAppCall& call, const QString& productId, double sent, BatchNotes& notes)
{
    const std::optional<Product> product = call.repositories.products().getById(productId);
    if (!product)
        return std::nullopt;
    const std::optional<double> quantity = SaleQuantityRule::wholeStockUnits(product->itemType, product->unit, sent);
    if (!quantity) {
        notes << InventoryRepository::quantityNotAppliedMessage(ProductDisplayName::displayName(*product),
                                                                SaleQuantityRule::fractionOfPieceMessage());
        return std::nullopt;
    }
    if (*quantity == 0)
        return std::nullopt;
    return quantity;
}

/** Notes that the quantity of one entry was not applied, naming its product, and @p why. */
void noteRefusedQuantity(const StockAppCall& call, const QString& productId, const QString& why, BatchNotes& notes)
{
    const std::optional<Product> product = call.repositories.products().getById(productId);
    notes << InventoryRepository::quantityNotAppliedMessage(
        product ? ProductDisplayName::displayName(*product) : productId, why);
}

/**
 * Moves @p quantity of the product's stock for one entry; false, with a note naming the product, when the stock
 * refuses it (a stock that would pass the largest quantity, a fraction of a shared stock of pieces, goods coming in
 * that leave a stock below zero still below it): the rest of the batch still applies, as it does past a fraction
 * of a piece. Goods taken out below zero still refuse the whole batch.
 */
bool moveEntryStock(const StockAppCall& call, const QString& productId, const QString& reason, double quantity,
                    BatchNotes& notes)
{
    try {
        call.repositories.inventory().adjustProductStock(productId, reason, quantity,
                                                         {.deviceId = call.deviceId, .userId = call.userId});
        return true;
    } catch (const EntryBoundError& error) {
        noteRefusedQuantity(call, productId, error.message(), notes);
        return false;
    } catch (const InsufficientInventoryException& error) {
        if (quantity < 0)
            throw;
        noteRefusedQuantity(call, productId, error.message(), notes);
        return false;
    }
}

/** Applies one audit entry; false when it is skipped (nothing to move, or no such product). */
bool applyAuditEntry(const StockAppCall& call, const KorvelJsonObject& entry, BatchNotes& notes)
{
    const LanPayloadReader reader(entry);
    const QString productId = reader.rawText(u"productId").value_or(QString());
    const double sent = reader.real(u"difference").value_or(0);
    const QString reason = QStringLiteral("Auditoria Korvel Inventario: contado ") + sentNumber(entry, u"counted")
        + QStringLiteral(", sistema al conteo ") + sentNumber(entry, u"expected");
    if (productId.isEmpty() || !InventoryRepository::isAcceptedMove(sent) || sent == 0)
        return false;
    const std::optional<double> difference = entryQuantity(call, productId, sent, notes);
    return difference && moveEntryStock(call, productId, reason, *difference, notes);
}

/**
 * The sale price a receipt writes with a new cost: "newSalePriceCents" when at least 1, else the current one.
 * A member of a family that sets its price keeps the family's, and the note says so.
 */
qint64 receiptSalePrice(const StockAppCall& call, const Product& product, std::optional<qint64> newSale,
                        BatchNotes& notes)
{
    if (!newSale || *newSale < 1 || *newSale == product.salePriceCents)
        return product.salePriceCents;
    if (const std::optional<QString> family = call.repositories.products().priceSetterName(product)) {
        notes << QStringLiteral("No se aplicó el precio de venta de «") + ProductDisplayName::displayName(product)
                + QStringLiteral("». ") + FamilySalePrices::setByFamilyMessage(*family);
        return product.salePriceCents;
    }
    return *newSale;
}

/**
 * The cost a receipt writes: @p newCost, or the current one for a member of a family that sets its cost,
 * and the note says so.
 */
std::optional<qint64> receiptCost(const StockAppCall& call, const Product& product, qint64 newCost, BatchNotes& notes)
{
    const std::optional<QString> family = call.repositories.products().costSetterName(product);
    if (!family)
        return newCost;
    notes << QStringLiteral("No se aplicó el costo de «") + ProductDisplayName::displayName(product)
            + QStringLiteral("». ") + FamilySalePrices::costSetByFamilyMessage(*family);
    return product.costPriceCents;
}

/** Applies one receipt entry with its new prices; false when it is skipped. */
bool applyReceiptEntry(const StockAppCall& call, const KorvelJsonObject& entry, BatchNotes& notes)
{
    const LanPayloadReader reader(entry);
    const QString productId = reader.rawText(u"productId").value_or(QString());
    const double sent = reader.real(u"quantity").value_or(0);
    const std::optional<qint64> newCost = reader.integer(u"newCostPriceCents");
    const std::optional<qint64> newSale = reader.integer(u"newSalePriceCents");
    if (productId.isEmpty() || !InventoryRepository::isAcceptedMove(sent) || sent <= 0
        || !EntryBounds::isAcceptedAmount(newCost.value_or(0)) || !EntryBounds::isAcceptedAmount(newSale.value_or(0)))
        return false;
    const std::optional<double> quantity = entryQuantity(call, productId, sent, notes);
    if (!quantity || !moveEntryStock(call, productId, receiptReason, *quantity, notes))
        return false;
    if (!newCost || *newCost < 0)
        return true;
    const std::optional<Product> product = call.repositories.products().getById(productId);
    if (!product || product->costPriceCents == newCost)
        return true;
    // The cost replaces the old one as sent; a new sale price only travels with a new cost. Both are judged, so
    // the note names each one a family keeps.
    const std::optional<qint64> cost = receiptCost(call, *product, *newCost, notes);
    const qint64 salePrice = receiptSalePrice(call, *product, newSale, notes);
    if (cost != product->costPriceCents)
        call.repositories.products().updateInventoryPrices(*product, salePrice, cost);
    return true;
}

using EntryFunction = bool (*)(const StockAppCall&, const KorvelJsonObject&, BatchNotes&);

/**
 * Applies a batch once: a repeat with the same entries answers the stored count, anything else is refused.
 * What the batch left out (a member's own price, a fraction of a piece) travels as the reply's message.
 */
KorvelLanResponse applyBatch(const StockAppCall& call, const QString& type, EntryFunction applyEntry)
{
    const LanPayloadReader reader(call.payload);
    const QString batchId = reader.rawText(u"batchId").value_or(QString());
    if (batchId.isEmpty())
        return KorvelLanResponse::failure(QStringLiteral("Falta el identificador del lote"));
    const KorvelJsonArray entries = listOrEmpty(call.payload, u"entries");
    const QString hash = lanSha256Hex(toCompactJson(KorvelJsonValue(entries)));
    Repositories& repositories = call.repositories;
    return repositories.inventory().runAtomically([&] {
        InventoryMobileRepository& batches = repositories.inventoryMobile();
        if (const std::optional<InventoryMobileBatch> stored = batches.findBatch(batchId)) {
            if (stored->type != type || stored->payloadHash != hash)
                return KorvelLanResponse::failure(QStringLiteral("El lote no coincide con el original"));
            return KorvelLanResponse::success(
                {{QStringLiteral("applied"), stored->applied}, {QStringLiteral("duplicate"), true}});
        }
        qint64 applied = 0;
        BatchNotes notes;
        for (const KorvelJsonValue& entry : entries) {
            if (entry.isObject() && applyEntry(call, entry.toObject(), notes))
                ++applied;
        }
        batches.recordBatch(batchId, type, hash, applied, call.userId, call.deviceId);
        KorvelLanResponse response = KorvelLanResponse::success({{QStringLiteral("applied"), applied}});
        if (!notes.isEmpty())
            response.error = notes.join(QLatin1Char(' '));
        return response;
    });
}

} // namespace

QString StockAppActions::catalogVersion(const KorvelJsonArray& items)
{
    return lanSha256Hex(toCompactJson(KorvelJsonValue(items)));
}

KorvelLanResponse StockAppActions::findProduct(const StockAppCall& call)
{
    const QString code = LanPayloadReader(call.payload).text(u"code").value_or(QString());
    if (code.isEmpty())
        return KorvelLanResponse::failure(QStringLiteral("Código vacío"));
    const std::optional<Product> product = call.repositories.products().findByCode(code);
    if (!product)
        return KorvelLanResponse::success({{QStringLiteral("found"), false}});
    // A member of a shared family is counted and received against the family's stock.
    const double quantity = call.repositories.inventory().getStockQuantity(*product);
    return KorvelLanResponse::success(
        {{QStringLiteral("found"), true},
         {QStringLiteral("product"),
          KorvelJsonObject {{QStringLiteral("id"), product->id},
                            {QStringLiteral("name"), ProductDisplayName::displayName(*product)},
                            {QStringLiteral("code"), product->internalCode},
                            {QStringLiteral("unit"), product->unit},
                            {QStringLiteral("quantity"), lanReal(quantity)},
                            {QStringLiteral("salePriceCents"), product->salePriceCents},
                            {QStringLiteral("costPriceCents"), product->costPriceCents.value_or(0)}}}});
}

KorvelLanResponse StockAppActions::downloadCatalog(const StockAppCall& call)
{
    KorvelJsonArray items;
    for (const InventoryCatalogProduct& entry : call.repositories.products().getInventoryCatalog())
        items.emplace_back(catalogItem(entry));
    const QString version = catalogVersion(items);
    if (LanPayloadReader(call.payload).rawText(u"version").value_or(QString()) == version)
        return KorvelLanResponse::success({{QStringLiteral("version"), version}, {QStringLiteral("unchanged"), true}});
    return KorvelLanResponse::success(
        {{QStringLiteral("version"), version}, {QStringLiteral("items"), std::move(items)}});
}

KorvelLanResponse StockAppActions::listWatchedProducts(const StockAppCall& call)
{
    const std::optional<CashRegister> shift = hostRegister(call);
    if (!shift)
        return KorvelLanResponse::failure(noOpenShift);
    WatchedProductsRepository& watched = call.repositories.watchedProducts();
    QHash<QString, double> counted;
    for (const WatchedProductCount& count : watched.countsForRegister(shift->id))
        counted.insert(count.productId, count.physicalCount);
    const QHash<QString, WatchedProductCount> latest = watched.latestCountsByProduct();
    KorvelJsonArray products;
    for (const WatchedProductWithStock& entry : watched.watchedWithStock()) {
        const QString& id = entry.product.id;
        std::optional<double> previous;
        if (counted.contains(id))
            previous = counted.value(id);
        else if (latest.contains(id))
            previous = latest.value(id).physicalCount;
        products.emplace_back(
            KorvelJsonObject {{QStringLiteral("id"), id},
                              {QStringLiteral("name"), ProductDisplayName::displayName(entry.product)},
                              {QStringLiteral("unit"), entry.product.unit},
                              {QStringLiteral("systemStock"), lanReal(entry.quantity)},
                              {QStringLiteral("previousCount"), lanReal(previous)},
                              {QStringLiteral("countedForCurrentTurn"), counted.contains(id)}});
    }
    return KorvelLanResponse::success(
        {{QStringLiteral("registerId"), shift->id}, {QStringLiteral("products"), std::move(products)}});
}

KorvelLanResponse StockAppActions::recordWatchedCounts(const StockAppCall& call)
{
    const std::optional<CashRegister> shift = hostRegister(call);
    if (!shift)
        return KorvelLanResponse::failure(noOpenShift);
    QSet<QString> watchedIds;
    for (const WatchedProductWithStock& entry : call.repositories.watchedProducts().watchedWithStock())
        watchedIds.insert(entry.product.id);
    if (watchedIds.isEmpty())
        return KorvelLanResponse::failure(QStringLiteral("No hay productos vigilados configurados"));

    WatchedCounts counts;
    for (const KorvelJsonValue& element : listOrEmpty(call.payload, u"counts")) {
        const LanPayloadReader entry(requireObject(element));
        // A catalogue older than a merge names the duplicate: its count is the kept product's.
        const QString productId
            = call.repositories.watchedProducts().countedProductId(entry.rawText(u"productId").value_or(QString()));
        const std::optional<double> physical = entry.real(u"physicalCount");
        if (!watchedIds.contains(productId) || !physical || !std::isfinite(*physical) || *physical < 0)
            return KorvelLanResponse::failure(QStringLiteral("El conteo contiene datos inválidos"));
        const auto same
            = std::find_if(counts.begin(), counts.end(), [&](const auto& count) { return count.first == productId; });
        if (same != counts.end())
            same->second = *physical;
        else
            counts.emplace_back(productId, *physical);
    }
    if (counts.size() != static_cast<size_t>(watchedIds.size()))
        return KorvelLanResponse::failure(QStringLiteral("Cuenta todos los productos vigilados"));
    call.repositories.watchedProducts().recordCounts(shift->id, counts, call.userId, call.hostDeviceId);
    return KorvelLanResponse::success({{QStringLiteral("saved"), static_cast<qint64>(counts.size())}});
}

KorvelLanResponse StockAppActions::listOpenRegisters(const StockAppCall& call)
{
    KorvelJsonArray registers;
    for (const CashRegister& shift : call.repositories.cashRegisters().allOpenRegisters())
        registers.emplace_back(KorvelJsonObject {
            {QStringLiteral("registerId"), shift.id},
            {QStringLiteral("deviceId"), shift.deviceId},
            {QStringLiteral("cashierName"), optionalText(cashierName(call.repositories, shift.openedBy))},
            {QStringLiteral("openedAt"), lanLocalDateTime(shift.openedAt)},
            {QStringLiteral("initialAmountCents"), shift.initialAmountCents}});
    return KorvelLanResponse::success({{QStringLiteral("registers"), std::move(registers)}});
}

KorvelLanResponse StockAppActions::registerSummary(const StockAppCall& call)
{
    const QString registerId = LanPayloadReader(call.payload).rawText(u"registerId").value_or(QString());
    CashRegisterRepository& registers = call.repositories.cashRegisters();
    const std::vector<CashRegister> open = registers.allOpenRegisters();
    const auto shift
        = std::find_if(open.begin(), open.end(), [&](const CashRegister& row) { return row.id == registerId; });
    if (registerId.isEmpty() || shift == open.end())
        return KorvelLanResponse::failure(QStringLiteral("Esa caja ya no tiene un turno abierto."));
    const RegisterTotals totals = registers.totals(shift->id);
    return KorvelLanResponse::success(
        {{QStringLiteral("cashierName"), optionalText(cashierName(call.repositories, shift->openedBy))},
         {QStringLiteral("deviceId"), shift->deviceId},
         {QStringLiteral("openedAt"), lanLocalDateTime(shift->openedAt)},
         {QStringLiteral("initialAmountCents"), shift->initialAmountCents},
         {QStringLiteral("cashSalesCents"), totals.cashSalesCents},
         {QStringLiteral("cardSalesCents"), totals.cardSalesCents},
         {QStringLiteral("otherSalesCents"), totals.otherSalesCents},
         {QStringLiteral("dollarSalesCents"), totals.dollarSalesCents},
         {QStringLiteral("totalSoldCents"), totals.totalSoldCents},
         {QStringLiteral("returnedSalesCents"), totals.returnedSalesCents},
         {QStringLiteral("refundCashCents"), totals.refundCashCents},
         {QStringLiteral("salesCount"), totals.salesCount},
         {QStringLiteral("cashInCents"), totals.cashInCents},
         {QStringLiteral("cashOutCents"), totals.cashOutCents},
         {QStringLiteral("expectedCashCents"), CashRegisterRepository::expectedCash(*shift, totals)}});
}

KorvelLanResponse StockAppActions::applyAudit(const StockAppCall& call)
{
    return applyBatch(call, QStringLiteral("audit"), &applyAuditEntry);
}

KorvelLanResponse StockAppActions::receiveGoods(const StockAppCall& call)
{
    return applyBatch(call, QStringLiteral("receive"), &applyReceiptEntry);
}

} // namespace korvel
