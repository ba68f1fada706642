/*
 * Keeps the lots of each medicine in step with the product stock held by the inventory. A delivery
 * raises a lot and the stock together; a sale drains the usable lots, earliest expiry first, and
 * writes one allocation per lot touched; a return or cancellation follows those allocations back
 * to the same lots. Receiving and flagging a lot run in their own transaction, while
 * consumeForSale() and restoreSaleItem() open none, so their several writes stand or fall together
 * only inside a transaction of the caller. The lists join products to their lots, and the expiry
 * alerts are filtered from that same list.
 */
#include "repositories/medicine_repository.h"

#include "core/catalog/decimal_text.h"
#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/audit_log_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/repository_context.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

const QString medicineBatchEntity = QStringLiteral("medicine_batch");
/** Quantities closer than this are the same quantity. */
constexpr double QuantityTolerance = 0.000001;

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

/** The listed lots and the alert rule keep only lots with more than the tolerance left. */
bool holdsStock(const MedicineBatch& batch)
{
    // Floating-point sums can leave a trace in a lot: 0.1 and 0.2 received, then 0.3 sold, leaves
    // about 5.6e-17, which is above zero but is no stock.
    return batch.quantity > QuantityTolerance;
}

} // namespace

// Adds up the lots this entry carries, defective and expired ones included, so it can exceed what
// usableBatches() offers for sale. After a search by lot number it covers just the lots that
// matched.
double MedicineWithBatches::quantity() const
{
    double total = 0.0;
    for (const MedicineBatch& batch : batches)
        total += batch.quantity;
    return total;
}

MedicineRepository::MedicineRepository(const RepositoryContext& context, InventoryRepository& inventory,
                                       AuditLogRepository& auditLog)
    : _context(context)
    , _database(context.database)
    , _inventory(inventory)
    , _auditLog(auditLog)
{ }

QDateTime MedicineRepository::now() const
{
    return _context.clock.now();
}

// Moves the product's stock without touching its lots. A caller has to change the lots by the same
// amount, or the two totals drift apart.
void MedicineRepository::adjustStock(const QString& productId, const QString& reason, double delta)
{
    _inventory.adjustProductStock(productId, reason, delta, {.allowMedicine = true});
}

// Medicines and their lots

void MedicineRepository::registerMedicine(const Product& product)
{
    if (product.itemType != u"physical")
        throw MedicineStockException(QStringLiteral("Sólo un producto físico puede registrarse como medicamento."));
    if (product.inventoryMode == u"shared")
        throw MedicineStockException(QStringLiteral("Un medicamento no puede usar inventario familiar compartido."));
    // DO NOTHING leaves a medicine that is already registered as it is, with its own alert lead
    // days. receiveBatch() relies on this, as it registers the product at every delivery.
    _database.connection().execute(
        QStringLiteral("INSERT INTO medicine_products (product_id) VALUES (?) ON CONFLICT (product_id) DO NOTHING"),
        {product.id});
}

bool MedicineRepository::isMedicine(const QString& productId)
{
    return _database.connection()
        .scalar(QStringLiteral("SELECT 1 FROM medicine_products WHERE product_id = ?"), {productId})
        .has_value();
}

void MedicineRepository::receiveBatch(const Product& product, const QString& lotNumber, const QDateTime& expiresAt,
                                      double quantity)
{
    const QString lot = lotNumber.trimmed();
    if (lot.isEmpty())
        throw MedicineStockException(QStringLiteral("Escribe el número de lote."));
    // Written as a negation so that NaN, for which every comparison is false, is refused as well.
    if (!(quantity > 0))
        throw MedicineStockException(QStringLiteral("La cantidad debe ser mayor a cero."));
    // A box sold by the piece arrives in whole boxes: a lot holding half of one could never be sold whole. The
    // unit is the one stored now, whatever the caller read before.
    const Product stored
        = _database.connection()
              .selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {product.id})
              .value_or(product);
    // A quantity that is not finite is left to the stock move, which refuses it.
    const std::optional<double> wholeBoxes = std::isfinite(quantity)
        ? SaleQuantityRule::wholeStockUnits(stored.itemType, stored.unit, quantity)
        : std::optional<double>(quantity);
    // The second test covers a tiny positive amount that counts as the whole number 0: it passed
    // the check above but would add an empty lot.
    if (!wholeBoxes || !(*wholeBoxes > 0))
        throw MedicineStockException(SaleQuantityRule::fractionOfPieceMessage());
    quantity = *wholeBoxes;
    // Lots are matched by exact expiry, so the time of day is dropped first; otherwise two
    // deliveries of one lot entered at different hours would become two rows.
    const QDateTime expiryDay = startOfLocalDay(expiresAt);

    SqlConnection& db = _database.connection();
    // Registration, lot, stock and audit row are one unit: a refusal by any later step also takes
    // back the registration.
    db.transaction([&] {
        registerMedicine(product);
        const QDateTime at = now();
        const std::optional<MedicineBatch> existing = db.selectOne<MedicineBatchesTable>(
            QStringLiteral("SELECT * FROM medicine_batches WHERE product_id = ? AND lot_number = ? AND expires_at = ?"),
            {product.id, lot, expiryDay});
        // Product, lot number and expiry day together identify a lot. Receiving 5 of a lot that
        // holds 10 makes it 15, while the same number with another expiry day gets a row of its
        // own.
        if (existing) {
            MedicineBatchesCompanion change;
            // The bound is checked on the sum, since two deliveries that are each acceptable can
            // together exceed what a lot may hold.
            change.quantity = EntryBounds::requireStored(StoredQuantity::Lot, existing->quantity + quantity);
            change.updatedAt = at;
            db.update(MedicineBatchesTable(), change, QStringLiteral("id = ?"), {existing->id});
        } else {
            MedicineBatchesCompanion row = MedicineBatchesCompanion::insert(newRowId(), product.id, lot, expiryDay);
            row.quantity = EntryBounds::requireStored(StoredQuantity::Lot, quantity);
            row.createdAt = at;
            row.updatedAt = at;
            db.insert(MedicineBatchesTable(), row);
        }
        // The stock moves by what arrived, not by the lot's new total, which already includes
        // units counted earlier.
        adjustStock(product.id, QStringLiteral("Entrada lote ") + lot, quantity);
        _auditLog.recordByActing(product.id, medicineBatchEntity,
                                 {.fieldName = lot,
                                  .newValue = decimalText(quantity),
                                  .reason = QStringLiteral("Lote recibido, caduca ")
                                      + expiryDay.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))});
    });
}

// The order is the one in which consumeForSale() drains the lots: earliest expiry first, then the
// lot created first. Defective and expired lots are left out although their units still count in
// the stock.
std::vector<MedicineBatch> MedicineRepository::usableBatches(const QString& productId)
{
    // A lot that expires today is still sold today.
    return _database.connection().select<MedicineBatchesTable>(
        QStringLiteral("SELECT * FROM medicine_batches WHERE product_id = ? AND quantity > 0 AND defective = 0"
                       " AND expires_at >= ? ORDER BY expires_at, created_at, rowid"),
        {productId, startOfLocalDay(now())});
}

// Sales, returns and cancellations

bool MedicineRepository::consumeForSale(const Product& product, double quantity, const QString& saleItemId,
                                        const QString& reason)
{
    // False means nothing was checked or written, so the stock of a product that is no medicine is
    // still the caller's to move.
    if (!isMedicine(product.id))
        return false;
    // A negative quantity would raise the stock without any lot to hold it.
    if (quantity <= 0)
        throw MedicineStockException(QStringLiteral("La cantidad debe ser mayor a cero."));

    const std::vector<MedicineBatch> batches = usableBatches(product.id);
    double available = 0.0;
    for (const MedicineBatch& batch : batches)
        available += batch.quantity;
    // The tolerance absorbs rounding in the sum: lots adding up to 2.9999995 cover a sale of 3,
    // while 2.9 is refused. The check comes before the first write, so a refused sale changes
    // nothing.
    if (available + QuantityTolerance < quantity) {
        throw MedicineStockException(QStringLiteral("No hay existencia vigente suficiente de ") + product.name
                                     + QStringLiteral(". Disponible por lote: ") + QString::number(available, 'f', 2)
                                     + QStringLiteral("."));
    }

    SqlConnection& db = _database.connection();
    const QDateTime at = now();
    double remaining = quantity;
    for (const MedicineBatch& batch : batches) {
        if (!(remaining > 0))
            break;
        // A sale of 5 against lots of 3 and 4 takes 3, then 2, leaving 0 and 2 with one allocation
        // for each lot.
        const double take = std::min(remaining, batch.quantity);
        MedicineBatchesCompanion change;
        change.quantity = batch.quantity - take;
        change.updatedAt = at;
        db.update(MedicineBatchesTable(), change, QStringLiteral("id = ?"), {batch.id});
        // The allocation is the only link from the sale line to its lots; restoreSaleItem() could
        // not tell where units belong without it.
        db.insert(SaleBatchAllocationsTable(),
                  SaleBatchAllocationsCompanion::insert(newRowId(), saleItemId, batch.id, take));
        remaining -= take;
    }
    // The stock moves by the full quantity, also when the lots held up to the tolerance less.
    adjustStock(product.id, reason, -quantity);
    return true;
}

// Gives units back to the lots they were sold from, in the order they were taken. False means the
// line has no allocations and nothing was written.
bool MedicineRepository::restoreSaleItem(const QString& productId, const QString& saleItemId, double quantity,
                                         const QString& reason)
{
    SqlConnection& db = _database.connection();
    const std::vector<SaleBatchAllocation> allocations = db.select<SaleBatchAllocationsTable>(
        QStringLiteral("SELECT * FROM sale_batch_allocations WHERE sale_item_id = ? ORDER BY rowid"), {saleItemId});
    if (allocations.empty())
        return false;

    const QDateTime at = now();
    double remaining = quantity;
    double restored = 0.0;
    for (const SaleBatchAllocation& allocation : allocations) {
        // Units already returned are not open again. With allocations of 3 and 2, a return of 4
        // gives back 3 and 1; a later return of 1 finds 0 and 1 open and takes the second.
        const double open = allocation.quantity - allocation.returnedQuantity;
        if (!(open > 0) || !(remaining > 0))
            continue;
        const double back = std::min(remaining, open);
        // The lot is read now because other sales may have changed it since. Its expiry and
        // defective flag are not checked: the units go back regardless, and usableBatches() keeps
        // such a lot from being sold.
        const std::optional<MedicineBatch> batch = db.selectOne<MedicineBatchesTable>(
            QStringLiteral("SELECT * FROM medicine_batches WHERE id = ?"), {allocation.batchId});
        if (!batch)
            throw StateError(QStringLiteral("El lote de esta venta ya no existe."));
        MedicineBatchesCompanion batchChange;
        batchChange.quantity = batch->quantity + back;
        batchChange.updatedAt = at;
        db.update(MedicineBatchesTable(), batchChange, QStringLiteral("id = ?"), {batch->id});
        SaleBatchAllocationsCompanion allocationChange;
        // Without this, a second return of the same line would restore the same units again.
        allocationChange.returnedQuantity = allocation.returnedQuantity + back;
        db.update(SaleBatchAllocationsTable(), allocationChange, QStringLiteral("id = ?"), {allocation.id});
        remaining -= back;
        restored += back;
    }
    // Moves the stock by what the lots really took back: asking for 6 when 5 are open adds 5.
    if (restored > 0)
        adjustStock(productId, reason, restored);
    // True says that the line was sold from lots, even when nothing was left open to return.
    return true;
}

// Changes the flag alone: the lot keeps its quantity and the product its stock, but
// usableBatches() skips the lot until it is released. The old value in the audit row comes from
// the passed batch, so it should be freshly read.
void MedicineRepository::setDefective(const MedicineBatch& batch, bool defective)
{
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        MedicineBatchesCompanion change;
        change.defective = defective;
        change.updatedAt = now();
        // A vanished lot must not leave an audit row of a change that never happened.
        if (db.update(MedicineBatchesTable(), change, QStringLiteral("id = ?"), {batch.id}) == 0)
            throw StateError(QStringLiteral("El lote ya no existe."));
        _auditLog.recordByActing(
            batch.id, medicineBatchEntity,
            {.fieldName = QStringLiteral("defective"),
             .oldValue = flagText(batch.defective),
             .newValue = flagText(defective),
             .reason = defective ? QStringLiteral("Lote marcado defectuoso") : QStringLiteral("Lote liberado")});
    });
}

// Lists

std::vector<MedicineWithBatches> MedicineRepository::all(const QString& search)
{
    const ProductsTable products(QStringLiteral("p"));
    const MedicineBatchesTable batches(QStringLiteral("b"));
    // The LEFT JOIN keeps medicines without any lot in the list, as one row whose lot columns are
    // all null.
    QString sql = QStringLiteral("SELECT ") + products.selectColumns() + QStringLiteral(", ") + batches.selectColumns()
        + QStringLiteral(" FROM medicine_products m JOIN products p ON p.id = m.product_id"
                         " LEFT JOIN medicine_batches b ON b.product_id = m.product_id WHERE p.archived = 0");
    SqlArgs args;
    const QString text = search.trimmed();
    // The filter works on joined rows: a match on name, brand or code brings all lots of the
    // product, while a match on the lot number alone brings just the matching lots.
    if (!text.isEmpty()) {
        // The typed text is always a bound value; % and _ in it act as LIKE wildcards.
        sql += QStringLiteral(" AND (p.name LIKE ?1 OR p.brand LIKE ?1 OR p.internal_code LIKE ?1"
                              " OR b.lot_number LIKE ?1)");
        args.push_back(QString(u'%' + text + u'%'));
    }
    sql += QStringLiteral(" ORDER BY p.name, b.expires_at, b.created_at, b.rowid");

    std::vector<MedicineWithBatches> result;
    QHash<QString, size_t> positions;
    std::optional<ColumnIndexes> productColumns;
    std::optional<ColumnIndexes> batchColumns;
    int batchIdColumn = -1;
    _database.connection().query(sql, args, [&](const SqlRow& row) {
        // Column positions are the same for the whole result, so they are looked up once, on the
        // first row.
        if (!productColumns) {
            productColumns = resolveColumns(row, ProductsTable::declaration(), u"p");
            batchColumns = resolveColumns(row, MedicineBatchesTable::declaration(), u"b");
            batchIdColumn = batchColumns->index.front();
        }
        Product product = ProductsTable::mapRow(RowReader(row, *productColumns));
        auto position = positions.constFind(product.id);
        // Rows are grouped by id rather than by comparing neighbours, since products sharing a
        // name can have their rows interleaved by expiry. The map holds positions, which stay
        // valid when the vector grows and moves its elements.
        if (position == positions.cend()) {
            position = positions.insert(product.id, result.size());
            result.push_back({std::move(product), {}});
        }
        // A null here is a medicine without lots; it must be caught before the lot columns are
        // mapped.
        if (row.isNull(batchIdColumn))
            return;
        MedicineBatch batch = MedicineBatchesTable::mapRow(RowReader(row, *batchColumns));
        // The product is already in the list by now, so a medicine whose lots are all empty still
        // appears, with no batches.
        if (holdsStock(batch))
            result[*position].batches.push_back(std::move(batch));
    });
    return result;
}

// The tables all() reads, and with it expiryAlerts(). Products belongs here because archiving or
// renaming one changes the list without touching a lot.
QSet<QString> MedicineRepository::watchedTables()
{
    return {QStringLiteral("medicine_products"), QStringLiteral("products"), QStringLiteral("medicine_batches")};
}

std::vector<MedicineExpiryAlert> MedicineRepository::expiryAlerts(const std::optional<QDateTime>& at)
{
    // Today is taken afresh on every read, so a list kept open across midnight counts the new day.
    const QDateTime today = startOfLocalDay(at.value_or(now()));
    const QDateTime limit = today.addSecs(MedicineExpiryWindowSeconds);
    std::vector<MedicineExpiryAlert> alerts;
    for (const MedicineWithBatches& medicine : all()) {
        for (const MedicineBatch& batch : medicine.batches) {
            // There is no lower bound, so lots that have already expired stay in the alerts while
            // they hold stock; a lot expiring exactly at the limit is included.
            if (batch.expiresAt <= limit)
                alerts.push_back({medicine.product, batch, daysUntil(today, batch.expiresAt)});
        }
    }
    // all() orders by product name first, so the alerts need sorting by expiry across products.
    // The stable sort keeps the name order among lots with the same expiry.
    std::stable_sort(alerts.begin(), alerts.end(), [](const MedicineExpiryAlert& a, const MedicineExpiryAlert& b) {
        return a.batch.expiresAt < b.batch.expiresAt;
    });
    return alerts;
}

} // namespace korvel
