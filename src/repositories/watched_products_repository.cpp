/*
 * Keeps the marks of watched products and the physical counts taken of them per register. A count
 * enters through recordCounts(), which maps each sent product to the one holding its stock,
 * compares it with the current stock and replaces the stored set. While a shift transition created
 * by createShiftTransition() is pending for the sending register, the count is filed under the
 * outgoing register instead, corrected by the stock moved since the transition started, and the
 * transition is completed. The functions ending in Tables name what the matching reads depend on.
 */
#include "repositories/watched_products_repository.h"

#include "core/catalog/product_display.h"
#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/audit_log_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/selling_stock.h"

#include <algorithm>
#include <cmath>

namespace korvel {

WatchedProductsRepository::WatchedProductsRepository(const RepositoryContext& context, InventoryRepository& inventory)
    : _context(context)
    , _inventory(inventory)
{ }

std::vector<Product> WatchedProductsRepository::watched()
{
    // The rowid settles equal names, so the list keeps one order between reads.
    return _context.database.connection().select<ProductsTable>(
        QStringLiteral("SELECT * FROM products WHERE watched = 1 AND archived = 0 ORDER BY name, rowid"));
}

QSet<QString> WatchedProductsRepository::watchedTables()
{
    return {QStringLiteral("products")};
}

// --- The watched mark ---

void WatchedProductsRepository::setWatched(const Product& product, bool watched)
{
    const auto flagText = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    SqlConnection& db = _context.database.connection();
    AuditLogRepository auditLog(_context);
    // The mark and its audit row are written in one transaction. The old value comes from the
    // passed product and is not read again, so the caller must hand over the row as it currently
    // stands.
    db.transaction([&] {
        db.execute(QStringLiteral("UPDATE products SET watched = ? WHERE id = ?"), {watched, product.id});
        auditLog.recordByActing(product.id, QStringLiteral("product"),
                                {.fieldName = QStringLiteral("watched"),
                                 .oldValue = flagText(product.watched),
                                 .newValue = flagText(watched),
                                 .reason = watched ? QStringLiteral("Marcado como vigilado")
                                                   : QStringLiteral("Ya no vigilado")});
    });
}

// Shift counts and shift transitions

namespace {

const QString pendingTransitionMessage
    = QStringLiteral("Cuenta los productos vigilados del cambio anterior antes de cambiar otro turno.");

/** Shortest text that reads back as the same number; whole numbers keep ".0" ("12.0", "2.5"). */
QString countText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Exponent forms and non-numbers stay as they are: "1e+20" holds an 'e', and both "nan" and
    // "inf" hold an 'n'.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

std::vector<WatchedProductWithStock> WatchedProductsRepository::watchedWithStock()
{
    std::vector<WatchedProductWithStock> rows;
    std::vector<Product> products = watched();
    rows.reserve(products.size());
    for (Product& product : products) {
        // Read before the push, because the move there takes the product's id away.
        const double quantity = currentStock(product.id);
        rows.push_back({std::move(product), quantity});
    }
    return rows;
}

QSet<QString> WatchedProductsRepository::watchedWithStockTables()
{
    return SellingStock::tables();
}

std::vector<WatchedProductCount> WatchedProductsRepository::countsForRegister(const QString& registerId)
{
    return _context.database.connection().select<WatchedProductCountsTable>(
        QStringLiteral(
            "SELECT * FROM watched_product_counts WHERE register_id = ? ORDER BY product_name_snapshot, rowid"),
        {registerId});
}

QSet<QString> WatchedProductsRepository::countsTables()
{
    return {QStringLiteral("watched_product_counts")};
}

QHash<QString, WatchedProductCount> WatchedProductsRepository::latestCountsByProduct()
{
    QHash<QString, WatchedProductCount> latest;
    // Rows come newest register first, so the first row seen for a product is the one kept. The
    // register's opening outranks the time of counting: a register opened at 16:00 and counted at
    // 16:05 wins over one opened at 08:00 and counted late at 16:10.
    for (WatchedProductCount& count : _context.database.connection().select<WatchedProductCountsTable>(
             QStringLiteral("SELECT c.* FROM watched_product_counts c JOIN cash_registers r ON r.id = c.register_id"
                            " ORDER BY r.opened_at DESC, c.created_at DESC, c.rowid DESC"))) {
        if (!latest.contains(count.productId))
            latest.insert(count.productId, std::move(count));
    }
    return latest;
}

QSet<QString> WatchedProductsRepository::latestCountsTables()
{
    // The registers belong here because their opened_at decides which count is the latest.
    return {QStringLiteral("watched_product_counts"), QStringLiteral("cash_registers")};
}

bool WatchedProductsRepository::hasPendingTransitionForDevice(const QString& deviceId)
{
    return _context.database.connection()
        .scalar(QStringLiteral("SELECT 1 FROM shift_transitions WHERE device_id = ? AND status = 'pending' LIMIT 1"),
                {deviceId})
        .has_value();
}

std::optional<ShiftTransition> WatchedProductsRepository::pendingTransitionForRegister(const QString& registerId)
{
    // Matches the incoming side alone: the outgoing register finds nothing here and its counts
    // stay its own. With several pending rows the newest start wins.
    return _context.database.connection().selectOne<ShiftTransitionsTable>(
        QStringLiteral("SELECT * FROM shift_transitions WHERE incoming_register_id = ? AND status = 'pending'"
                       " ORDER BY started_at DESC, rowid DESC LIMIT 1"),
        {registerId});
}

ShiftTransition WatchedProductsRepository::createShiftTransition(const QString& deviceId,
                                                                 const QString& outgoingRegisterId,
                                                                 const QString& incomingRegisterId)
{
    SqlConnection& db = _context.database.connection();
    const QString id = newRowId();
    db.transaction([&] {
        // Tested inside the inserting transaction, so that the answer still holds when the row is
        // written and a device does not get a second pending transition.
        if (hasPendingTransitionForDevice(deviceId))
            throw StateError(pendingTransitionMessage);
        db.insert(ShiftTransitionsTable(),
                  ShiftTransitionsCompanion::insert(id, deviceId, outgoingRegisterId, incomingRegisterId));
    });
    // Read back because the start time and status were not passed to the insert.
    return *db.selectOne<ShiftTransitionsTable>(QStringLiteral("SELECT * FROM shift_transitions WHERE id = ?"), {id});
}

double WatchedProductsRepository::currentStock(const QString& productId)
{
    return SellingStock::quantityOf(_context.database.connection(), productId);
}

// Sums new minus old value over the audit rows written at or after the given time: moves 10 to 8
// and 8 to 13 give -2 + 5 = 3. A stock change without such an audit row is not seen.
double WatchedProductsRepository::stockDeltaSince(const QString& productId, const QDateTime& since)
{
    // The moves of the stock the product sells from: its family's pool rows when it is a pooled member.
    SqlConnection& db = _context.database.connection();
    const std::optional<QString> familyId = SellingStock::familyOf(db, productId);
    double delta = 0;
    db.query(
        QStringLiteral("SELECT old_value, new_value FROM audit_logs WHERE entity_type = ?"
                       " AND entity_id = ? AND created_at >= ?"),
        {familyId ? QStringLiteral("family_stock") : QStringLiteral("product_stock"), familyId.value_or(productId),
         since},
        [&](const SqlRow& row) {
            bool oldOk = false;
            bool newOk = false;
            const double before = row.text(0).trimmed().toDouble(&oldOk);
            const double after = row.text(1).trimmed().toDouble(&newOk);
            // Rows where either value is not a number, an empty one for instance, add nothing.
            if (oldOk && newOk)
                delta += after - before;
        });
    return delta;
}

// Answers the id of the product that holds the stock. An unknown id comes back unchanged, which
// lets recordCounts() still name it in the audit row.
QString WatchedProductsRepository::countedProductId(const QString& productId)
{
    const std::optional<Product> product = _context.database.connection().selectOne<ProductsTable>(
        QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId});
    return product ? _inventory.stockPlaceOf(*product).holder.id : productId;
}

void WatchedProductsRepository::recordCounts(const QString& registerId, const WatchedCounts& sentCounts,
                                             const QString& userId, const std::optional<QString>& deviceId)
{
    // A physical count finds goods or none: one below zero, or no number at all, writes nothing of the set.
    for (const auto& [productId, sent] : sentCounts) {
        // The finite test is needed besides the comparison, since NaN < 0 is false.
        if (!std::isfinite(sent) || sent < 0)
            throw ArgumentError(QStringLiteral("El conteo de un producto vigilado debe ser un número de 0 o más."));
    }
    SqlConnection& db = _context.database.connection();
    db.transaction([&] {
        WatchedCounts counts;
        for (const auto& [sentId, sent] : sentCounts) {
            const QString productId = countedProductId(sentId);
            const auto same = std::find_if(counts.begin(), counts.end(),
                                           [&productId](const auto& count) { return count.first == productId; });
            // Two sent products may share one stock holder. The later count replaces the earlier
            // one rather than adding to it, and the holder gets a single row.
            if (same != counts.end())
                same->second = sent;
            else
                counts.emplace_back(productId, sent);
        }
        const std::optional<ShiftTransition> transition = pendingTransitionForRegister(registerId);
        const QString target = transition ? transition->outgoingRegisterId : registerId;
        // The new set replaces the old one whole: a product left out loses its earlier count, and
        // an empty set clears them all.
        db.execute(QStringLiteral("DELETE FROM watched_product_counts WHERE register_id = ?"), {target});
        const QDateTime now = _context.clock.now();
        QStringList audited;
        for (const auto& [productId, sent] : counts) {
            const std::optional<Product> product
                = db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId});
            // A count of goods sold by the piece finds whole pieces, whichever device sends it.
            const double counted
                = product ? SaleQuantityRule::requireStockFitsUnit(product->itemType, product->unit, sent) : sent;
            // Noted before the product is looked at, so a count for an unknown product reaches the
            // audit row although it stores no count row.
            audited << productId + QLatin1Char(':') + countText(counted);
            if (!product)
                continue;
            const double stock = currentStock(productId);
            // A late count is carried back to the start of the transition by taking the later
            // moves off both figures. With stock 20, 19 counted and 3 sold since, moved is -3: 23
            // is stored as expected and 22 as counted, and the difference stays -1.
            const double moved = transition ? stockDeltaSince(productId, transition->startedAt) : 0.0;
            WatchedProductCountsCompanion row = WatchedProductCountsCompanion::insert(
                newRowId(), target, productId,
                ProductDisplayName::displayName(*product), stock - moved, counted - moved, userId);
            // Keeps the figure as found on the shelf, 19 in that example, beside the corrected
            // one.
            row.physicalCountAtCapture = counted;
            if (transition)
                row.shiftTransitionId = transition->id;
            row.createdAt = now;
            db.insert(WatchedProductCountsTable(), row);
        }
        // Once completed, the transition no longer blocks the device from starting another, and
        // the next count from this register is filed under its own id.
        if (transition) {
            ShiftTransitionsCompanion done;
            done.status = QStringLiteral("completed");
            done.completedAt = now;
            done.countedBy = userId;
            db.update(ShiftTransitionsTable(), done, QStringLiteral("id = ?"), {transition->id});
        }
        // One row covers the whole set, filed under the register that received the counts, with a
        // value such as "p1:12.0, p2:2.5". It lists the counts as found, before any correction for
        // later moves.
        AuditLogRepository(_context).record(target, QStringLiteral("watched_product_count"),
                                            {.newValue = audited.join(QStringLiteral(", ")),
                                             .userId = userId,
                                             .deviceId = deviceId,
                                             .reason = transition
                                                 ? QStringLiteral("Conteo tardío atribuido al turno saliente")
                                                 : QStringLiteral("Conteo de productos vigilados del turno")});
    });
}

} // namespace korvel
