#include "lan/register_stock_actions.h"

#include "core/catalog/product_display.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/cash_register_repository.h"
#include "repositories/insufficient_inventory_exception.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_inputs.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"
#include "repositories/watched_products_repository.h"

#include <QSet>
#include <cmath>

namespace korvel::RegisterStockActions {

namespace {

const QString watchedCountsPermission = QStringLiteral("inventory_app_watched_counts");

/** A receipt the host accepts: above zero and no larger than one stock move may be. */
bool isPositiveQuantity(double quantity)
{
    return InventoryRepository::isAcceptedMove(quantity) && quantity > 0;
}

const QString invalidProduct = QStringLiteral("Datos del producto inválidos.");

/**
 * A price of a new product as sent, absent when it is: a whole number of cents from 0 to the largest
 * amount. Anything else is refused rather than cut to its whole part, which would turn 0.001 or -0.4
 * cents into a product sold for $0.00; a minus sign is refused even on zero.
 */
std::optional<qint64> newProductPrice(const LanPayloadReader& payload, QStringView key)
{
    const std::optional<double> sent = payload.real(key);
    if (!sent)
        return std::nullopt;
    const std::optional<qint64> cents = payload.integer(key);
    if (*sent != static_cast<double>(*cents) || std::signbit(*sent) || !EntryBounds::isAcceptedAmount(*cents))
        throw KorvelLanException(invalidProduct);
    return cents;
}

StockMoveOptions sessionMove(const RegisterActionContext& context)
{
    StockMoveOptions options;
    options.deviceId = context.session.deviceId;
    options.userId = context.session.userId;
    return options;
}

/**
 * The refusal of a receipt whose goods the stock of @p product does not take (past the largest quantity, or
 * still below zero after them), in the stock app's words. The register's answer carries no notes, so the
 * whole receipt is refused.
 */
KorvelLanException notApplied(const Product& product, const QString& why)
{
    return KorvelLanException(
        InventoryRepository::quantityNotAppliedMessage(ProductDisplayName::displayName(product), why));
}

/** One entry of "receiveGoods"; false when it is skipped. */
bool receiveEntry(const RegisterActionContext& context, const KorvelJsonObject& entry)
{
    const LanPayloadReader reader(entry);
    const QString productId = reader.text(u"productId").value_or(QString());
    const double sent = reader.real(u"quantity").value_or(0);
    const std::optional<qint64> newCost = reader.integer(u"newCostPriceCents");
    if (productId.isEmpty() || !isPositiveQuantity(sent) || !EntryBounds::isAcceptedAmount(newCost.value_or(0)))
        return false;
    ProductRepository& products = context.repositories.products();
    // An id that names no product is skipped rather than counted: there is no stock to add it to; so is a
    // fraction of a product sold by the piece, and an amount that is no piece at all once taken as the
    // whole number it stands for.
    const std::optional<Product> received = products.getById(productId);
    const std::optional<double> quantity
        = received ? SaleQuantityRule::wholeStockUnits(received->itemType, received->unit, sent) : std::nullopt;
    if (!quantity || *quantity <= 0)
        return false;
    try {
        context.repositories.inventory().adjustProductStock(
            productId, QStringLiteral("Entrada de inventario: proveedor (caja conectada)"), *quantity,
            sessionMove(context));
    } catch (const EntryBoundError& error) {
        throw notApplied(*received, error.message());
    } catch (const InsufficientInventoryException& error) {
        throw notApplied(*received, error.message());
    }
    if (newCost && *newCost >= 0) {
        const std::optional<Product> product = products.getById(productId);
        // A member of a family that sets its cost keeps the family's: the goods count all the same.
        if (product && product->costPriceCents != newCost && !products.costSetterName(*product))
            products.updateInventoryPrices(*product, product->salePriceCents, newCost);
    }
    return true;
}

std::vector<Product> watchedProducts(const RegisterActionContext& context)
{
    std::vector<Product> products;
    for (const WatchedProductWithStock& watched : context.repositories.watchedProducts().watchedWithStock())
        products.push_back(watched.product);
    return products;
}

/** The counts sent, one per watched product in the order first sent; throws for an invalid one. */
WatchedCounts sentCounts(const RegisterActionContext& context, const QSet<QString>& watchedIds)
{
    WatchedCounts counts;
    for (const KorvelJsonValue& element : context.payload.list(u"counts").value_or(KorvelJsonArray())) {
        if (!element.isObject())
            continue;
        const LanPayloadReader reader(element.toObject());
        // A catalogue older than a merge names the duplicate: its count is the kept product's.
        const QString productId
            = context.repositories.watchedProducts().countedProductId(reader.rawText(u"productId").value_or(QString()));
        const std::optional<double> count = reader.real(u"physicalCount");
        if (!watchedIds.contains(productId) || !count || !std::isfinite(*count) || *count < 0)
            throw KorvelLanException(QStringLiteral("El conteo es inválido."));
        const auto same = std::find_if(counts.begin(), counts.end(),
                                       [&productId](const auto& entry) { return entry.first == productId; });
        if (same != counts.end())
            same->second = *count;
        else
            counts.emplace_back(productId, *count);
    }
    return counts;
}

} // namespace

KorvelJsonObject receiveGoods(const RegisterActionContext& context)
{
    requireRegisterPermission(context, QStringLiteral("receive_inventory"));
    const KorvelJsonArray entries = context.payload.list(u"entries").value_or(KorvelJsonArray());
    const int applied = context.repositories.inventory().runAtomically([&] {
        int count = 0;
        for (const KorvelJsonValue& entry : entries) {
            if (entry.isObject() && receiveEntry(context, entry.toObject()))
                ++count;
        }
        if (count == 0)
            throw KorvelLanException(QStringLiteral("No hay mercancía válida."));
        return count;
    });
    return {{QStringLiteral("applied"), applied}};
}

KorvelJsonObject createProduct(const RegisterActionContext& context)
{
    requireRegisterPermission(context, QStringLiteral("create_products"));
    const LanPayloadReader& payload = context.payload;
    const QString name = payload.text(u"name").value_or(QString());
    const QString code = payload.text(u"code").value_or(QString());
    const std::optional<qint64> salePrice = newProductPrice(payload, u"salePriceCents");
    const std::optional<qint64> costPrice = newProductPrice(payload, u"costPriceCents");
    const double sentStock = payload.real(u"initialStock").value_or(0);
    const QString sentUnit = payload.text(u"unit").value_or(QString());
    const QString unit = sentUnit.isEmpty() ? QStringLiteral("pieza") : sentUnit;
    const std::optional<double> initialStock = SaleQuantityRule::wholeUnits(unit, sentStock);
    if (name.isEmpty() || !salePrice || !InventoryRepository::isAcceptedMove(sentStock) || sentStock < 0
        || !initialStock)
        throw KorvelLanException(invalidProduct);
    ProductRepository& products = context.repositories.products();
    if (!code.isEmpty() && products.findByCode(code))
        throw KorvelLanException(QStringLiteral("Ese código ya está registrado."));

    NewProduct input;
    if (!code.isEmpty())
        input.codes.append({code, QStringLiteral("upc_primary")});
    input.name = name;
    input.salePriceCents = *salePrice;
    input.unit = unit;
    input.costPriceCents = costPrice;
    // Product and initial stock together: a failed stock step must not leave a product behind that a
    // retry would then duplicate.
    const Product created = context.repositories.inventory().runAtomically([&] {
        Product product = products.create(input);
        if (*initialStock > 0)
            context.repositories.inventory().adjustProductStock(
                product.id, QStringLiteral("Entrada de inventario: producto nuevo (caja conectada)"), *initialStock,
                sessionMove(context));
        return product;
    });
    return {{QStringLiteral("productId"), created.id},
            {QStringLiteral("name"), ProductDisplayName::displayName(created)}};
}

KorvelJsonObject listWatchedProducts(const RegisterActionContext& context)
{
    requireRegisterPermission(context, watchedCountsPermission);
    WatchedProductsRepository& watched = context.repositories.watchedProducts();
    const QHash<QString, WatchedProductCount> latest = watched.latestCountsByProduct();
    KorvelJsonArray products;
    for (const WatchedProductWithStock& entry : watched.watchedWithStock()) {
        const auto count = latest.constFind(entry.product.id);
        products.push_back(KorvelJsonObject {
            {QStringLiteral("id"), entry.product.id},
            {QStringLiteral("name"), ProductDisplayName::displayName(entry.product)},
            {QStringLiteral("unit"), entry.product.unit},
            {QStringLiteral("systemStock"), registerRealJson(entry.quantity)},
            {QStringLiteral("previousCount"),
             count == latest.constEnd() ? KorvelJsonValue() : registerRealJson(count->physicalCount)}});
    }
    return {{QStringLiteral("products"), std::move(products)}};
}

KorvelJsonObject recordWatchedCounts(const RegisterActionContext& context)
{
    requireRegisterPermission(context, watchedCountsPermission);
    QSet<QString> watchedIds;
    for (const Product& product : watchedProducts(context))
        watchedIds.insert(product.id);
    if (watchedIds.isEmpty())
        throw KorvelLanException(QStringLiteral("No hay productos vigilados configurados."));
    const WatchedCounts counts = sentCounts(context, watchedIds);
    if (static_cast<qsizetype>(counts.size()) != watchedIds.size())
        throw KorvelLanException(QStringLiteral("Cuenta todos los productos vigilados."));
    const std::vector<CashRegister> open = context.repositories.cashRegisters().allOpenRegisters();
    if (open.empty())
        throw KorvelLanException(QStringLiteral("No hay cajas abiertas."));
    context.repositories.inventory().runAtomically([&] {
        for (const CashRegister& shift : open)
            context.repositories.watchedProducts().recordCounts(shift.id, counts, context.session.userId,
                                                                context.session.deviceId);
    });
    return {{QStringLiteral("saved"), static_cast<qint64>(counts.size())},
            {QStringLiteral("registersUpdated"), static_cast<qint64>(open.size())}};
}

} // namespace korvel::RegisterStockActions
