/*
 * Moves, counts and transfers stock, and writes an audit row beside each changed quantity. A
 * product is first followed through its merges to the one that holds the goods, and placeOf() then
 * tells whether that stock is the product's own row or the pool of a shared family. Moves check
 * the quantity, find the place and go through moveAt() to moveOwnStock() or adjustFamilyStock(),
 * which run their checks before the first write and switch products on when goods come in. Counts
 * replace the quantity instead of adding to it. The writes of one operation belong in one
 * transaction, so that quantity and audit row stay in step.
 */
#include "repositories/inventory_repository.h"

#include "core/catalog/decimal_text.h"
#include "core/catalog/product_display.h"
#include "core/utils/row_id.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/audit_log_repository.h"
#include "repositories/insufficient_inventory_exception.h"
#include "repositories/inventory_movement_types.h"
#include "repositories/merge_chain.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

// An empty user or device id is recorded in the audit row as absent, not as empty text.
std::optional<QString> textOrNothing(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

const QString sharedMode = QStringLiteral("shared");

/** Refuses a move that is not finite or larger than one move may be; nothing has been written yet. */
void requireAcceptedMove(double quantity)
{
    // Tested before the size so that an infinite or NaN quantity is reported as invalid and not as
    // too large.
    if (!std::isfinite(quantity))
        throw ArgumentError(QStringLiteral("El ajuste de inventario es inválido."));
    if (!InventoryRepository::isAcceptedMove(quantity))
        throw ArgumentError(InventoryRepository::tooLargeMoveMessage());
}

/** A stock that is not finite can never be moved or read back again: such a result is refused. */
void requireFiniteResult(double after)
{
    // The move itself has been checked by now, but the stored quantity it was added to has not, so
    // the sum needs a test of its own.
    if (!std::isfinite(after))
        throw ArgumentError(QStringLiteral("El ajuste de inventario es inválido."));
}

/**
 * No move carries a stock past the largest quantity, whatever sent it; a stock already past it (written before
 * this rule) may still come back down, so that it can be sold or counted again.
 */
void requireStockWithinBound(double before, double after)
{
    // Absolute values are compared, so a stock moving away from zero is checked on either side.
    // Going from 1,200,000 to 1,100,000 skips the bound, while going from 5 to 8 or from -3 to -5
    // is held to it.
    if (std::abs(after) > std::abs(before))
        EntryBounds::requireStored(StoredQuantity::Stock, after);
}

/** A count is what was found: any finite quantity from 0 up to the largest stock. */
void requireCount(double quantity)
{
    // The finite test is needed beside the comparison because NaN < 0 is false and would pass.
    if (!std::isfinite(quantity) || quantity < 0)
        throw ArgumentError(QStringLiteral("La cantidad de inventario es inválida."));
    EntryBounds::requireStored(StoredQuantity::Stock, quantity);
}

/**
 * True for a move that follows a document (a sale, its cancellation, a return, a layaway) or a medicine's
 * lots: it moves what that document or lot says, which its own write already held to whole pieces. Every
 * other move (a receipt, an adjustment, an audit, an import), whoever sends it, is stated by a person or a
 * file and holds goods sold by the piece to whole units as the till does.
 */
bool followsDocument(const QString& reason, double delta, const StockMoveOptions& options)
{
    if (options.allowMedicine || options.automatic)
        return true;
    // The types are derived the same way as when the row is written, so a caller that gives just a
    // reason is judged by it. "Venta 15" leads to sale and then to the sale source, so the move
    // counts as following a document; "Entrada de inventario" leads to receipt and
    // inventory_entry, so it does not.
    const QString movementType = options.movementType.value_or(InventoryMovementTypes::fallback(reason, delta));
    const QString sourceType = options.sourceType.value_or(InventorySourceTypes::forMovement(movementType));
    return sourceType == InventorySourceTypes::sale || sourceType == InventorySourceTypes::saleReturn
        || sourceType == InventorySourceTypes::layaway;
}

/** The options of a count's stock row: who counted, and whether the count took stock in or out. */
StockMoveOptions countMove(const StockMoveOptions& options, double before, double counted)
{
    // Starts from empty options instead of a copy, so that a document reference, a cost or a
    // movement type meant for another kind of move does not end up in the row of a count. A
    // related product has to be set again by the caller, as setFamilyStockExact() does.
    StockMoveOptions move;
    move.deviceId = options.deviceId;
    move.userId = options.userId;
    move.movementType = InventoryMovementTypes::forCount(before, counted);
    return move;
}

/** The available quantity inside the "Sólo hay" message: 2 for whole numbers, else 1.250. */
QString availableText(double available)
{
    return available == std::trunc(available) ? QString::number(available, 'f', 0) : QString::number(available, 'f', 3);
}

} // namespace

InventoryRepository::InventoryRepository(const RepositoryContext& context, AuditLogRepository& auditLog)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
{ }

QString InventoryRepository::tooLargeMoveMessage()
{
    return QStringLiteral("La cantidad máxima permitida por movimiento de inventario es 999,999.");
}

QString InventoryRepository::quantityNotAppliedMessage(const QString& productName, const QString& why)
{
    return QStringLiteral("No se aplicó la cantidad de «") + productName + QStringLiteral("». ") + why;
}

bool InventoryRepository::isAcceptedMove(double quantity)
{
    return EntryBounds::isAcceptedQuantity(quantity);
}

// The caller's id wins, and the context's id stands in when none was given. An id given as empty
// text counts as given: it is not replaced, and textOrNothing() turns it into an absent one.
QString InventoryRepository::deviceFor(const StockMoveOptions& options) const
{
    return options.deviceId.value_or(_context.acting.deviceId);
}

QString InventoryRepository::userFor(const StockMoveOptions& options) const
{
    return options.userId.value_or(_context.acting.userId);
}

// A row in medicine_products is what makes a product a medicine here; its item type and unit play
// no part.
bool InventoryRepository::isMedicine(const QString& productId)
{
    return _database.connection()
        .scalar(QStringLiteral("SELECT 1 FROM medicine_products WHERE product_id = ? LIMIT 1"), {productId})
        .has_value();
}

// The strict way to move stock: the product must exist, the quantity must suit its unit unless the
// move follows a document, and a refusal is an exception. moveSellableStock() is the lenient
// counterpart for goods that are given back.
void InventoryRepository::adjustProductStock(const QString& productId, const QString& reason, double delta,
                                             const StockMoveOptions& options)
{
    requireAcceptedMove(delta);
    _database.connection().transaction([&] {
        // Ids arrive from the LAN too: a stock row without its product would be an orphan nobody sees.
        const std::optional<Product> product = productById(productId);
        if (!product)
            throw StateError(QStringLiteral("El producto ya no existe."));
        // The unit tested is that of the product the caller named, and the value the rule returns
        // is what gets moved. When the goods turn out to sit in a family pool, adjustFamilyStock()
        // applies the pool's own rule as well.
        const double moved = followsDocument(reason, delta, options)
            ? delta
            : SaleQuantityRule::requireStockFitsUnit(product->itemType, product->unit, delta);
        moveAt(writablePlaceOf(*product), *product, reason, moved, options);
    });
}

// An empty result means that the whole quantity was moved. Otherwise the result tells how much
// could not go back and why, so that the caller can report it while its return or cancellation
// goes ahead. Goods going out have no such way round: a refusal from the merge chain is thrown.
std::optional<StockNotRestored> InventoryRepository::moveSellableStock(const Product& product, const QString& reason,
                                                                       double delta, const StockMoveOptions& options)
{
    requireAcceptedMove(delta);
    return _database.connection().transaction([&]() -> std::optional<StockNotRestored> {
        const MergeChain::End end = MergeChain(_database.connection()).endOf(product);
        // Every move here follows a document, so goods coming in are goods given back (a return, a cancelled sale
        // or layaway): the customer's money goes back even when the product they were sold as was merged into
        // one no longer kept, and the stock, having nowhere to go, is noted on the product instead.
        if (end.refusal && delta > 0)
            return recordStockNotRestored(product, reason, delta, *end.refusal, options);
        if (end.refusal)
            throw StateError(*end.refusal);
        const StockPlace place = placeOf(end.product);
        // Outgoing goods, and a move of zero, take the ordinary path with the caller's own
        // negative-stock rule. This early return also guarantees a positive delta below, which
        // std::clamp needs for its upper limit not to fall under the lower one.
        if (delta <= 0) {
            moveAt(place, product, reason, delta, options);
            return std::nullopt;
        }
        // Goods given back never wait on the stock: a stock below zero rises towards it, whatever the negative-stock
        // rule says of receipts; at the bound what fits goes back, the rest is noted, and a stock already past the
        // bound (written before it held) stays where it is.
        const double before = quantityAt(place);
        // With a maximum of 999,999 and 10 pieces coming back: a stock of 999,995 takes 4 and
        // leaves 6 to be noted, a stock of -3 takes all 10, and a stock of 1,200,000 gives a
        // negative room that is clamped to 0, so all 10 are noted.
        const double fits = std::clamp(MaximumMove - before, 0.0, delta);
        StockMoveOptions givenBack = options;
        // Without this a stock of -8 that gets 5 back would be refused, because -3 is still below
        // zero.
        givenBack.allowNegative = true;
        if (fits > 0)
            moveAt(place, product, reason, fits, givenBack);
        // A remainder within the tolerance is treated as rounding and not reported.
        if (delta - fits <= Tolerance)
            return std::nullopt;
        QString stock = place.familyId ? poolHolderText(*place.familyId)
                                       : QStringLiteral("la existencia de «")
                + ProductDisplayName::displayName(place.holder) + QStringLiteral("»");
        // Both texts begin with a lower-case article because they are also meant for the middle of
        // a sentence; here the text opens one.
        stock[0] = stock[0].toUpper();
        return recordStockNotRestored(product, reason, delta - fits,
                                      stock + QStringLiteral(" ya está en la cantidad máxima permitida, 999,999."),
                                      options);
    });
}

// A product or family that has no stock row yet counts as holding zero.
double InventoryRepository::quantityAt(const StockPlace& place)
{
    if (place.familyId) {
        const std::optional<FamilyStockData> row = familyStockRow(*place.familyId);
        return row ? row->quantity : 0.0;
    }
    const std::optional<ProductStockData> row = productStockRow(place.holder.id);
    return row ? row->quantity : 0.0;
}

// Leaves a trace without changing any stock. The new value in this audit row is the quantity that
// did not go back, not a stock level, and the row belongs to the product the document named, not
// to the holder a merge leads to. The result repeats the same facts for the caller.
StockNotRestored InventoryRepository::recordStockNotRestored(const Product& product, const QString& reason,
                                                             double quantity, const QString& why,
                                                             const StockMoveOptions& options)
{
    _auditLog.record(product.id, QStringLiteral("product"),
                     {.fieldName = QStringLiteral("stock"),
                      .newValue = decimalText(quantity),
                      .userId = textOrNothing(userFor(options)),
                      .deviceId = textOrNothing(deviceFor(options)),
                      .reason = reason + QStringLiteral(": la existencia (") + decimalText(quantity)
                          + QStringLiteral(") no volvió al inventario. ") + why,
                      .sourceType = options.sourceType,
                      .sourceId = options.sourceId,
                      .sourceFolio = options.sourceFolio});
    return {ProductDisplayName::displayName(product), quantity, why};
}

// Where both kinds of product move come together once the place is known. The options are taken by
// value because some are replaced here: what the caller said about its product has to be restated
// for the holder, which can be a different product after a merge.
void InventoryRepository::moveAt(const StockPlace& place, const Product& product, const QString& reason, double delta,
                                 StockMoveOptions options)
{
    // A pool never holds a medicine's goods; what the caller knows of its product says nothing of a holder
    // a merge reached.
    if (!place.familyId && (!options.allowMedicine || place.holder.id != product.id))
        refuseMedicine(place.holder.id);
    // A caller that asked for a shortage message gets it about the product that holds the goods,
    // since that is the stock that fell short.
    if (options.shortageOf)
        options.shortageOf = place.holder;
    // A member of a shared family sells from the family's stock: a row of its own would be read by nobody.
    if (place.familyId) {
        // The audit row of a pool belongs to the family, so the member that moved has to be named
        // separately. activateFamilyMembers() also relies on it to switch on this one member and
        // not the whole family.
        options.relatedProductId = place.holder.id;
        adjustFamilyStock(*place.familyId, reason, delta, options);
        return;
    }
    moveOwnStock(place.holder.id, reason, delta, options);
}

// Moves a product's own row. The checks come before the first write, and the quantity, the audit
// row and the activation then follow in that order. No transaction is opened here, so the caller
// must already be in one, as the paths through moveAt() are.
void InventoryRepository::moveOwnStock(const QString& productId, const QString& reason, double delta,
                                       const StockMoveOptions& options)
{
    const QString movementType = options.movementType.value_or(InventoryMovementTypes::fallback(reason, delta));
    const QString sourceType = options.sourceType.value_or(InventorySourceTypes::forMovement(movementType));
    const std::optional<ProductStockData> row = productStockRow(productId);
    // No row yet means a stock of zero, and writeProductQuantity() then inserts one. Starting from
    // 5, a delta of -2 writes 3 and records 5 and 3 in the audit row.
    const double before = row ? row->quantity : 0.0;
    const double after = before + delta;
    requireFiniteResult(after);
    requireStockWithinBound(before, after);
    refuseBelowZero(before, delta, options);
    writeProductQuantity(row, productId, after);
    StockMoveOptions resolved = options;
    resolved.movementType = movementType;
    resolved.sourceType = sourceType;
    resolved.relatedProductId = productId;
    recordStockMove(productId, QStringLiteral("product_stock"), before, after, reason, resolved);
    // Goods leaving, or a move of zero, do not switch a product on.
    if (delta > 0)
        activateIfNeeded(productId, options);
}

std::optional<QString> InventoryRepository::sharedFamilyOf(const QString& productId)
{
    return SellingStock::familyOf(_database.connection(), productId);
}

void InventoryRepository::refuseMedicine(const QString& productId)
{
    if (isMedicine(productId))
        throw StateError(QStringLiteral("Este producto se controla por lotes desde Medicamentos."));
}

std::optional<FamilyStockData> InventoryRepository::familyStockRow(const QString& familyId)
{
    return _database.connection().selectOne<FamilyStockTable>(
        QStringLiteral("SELECT * FROM family_stock WHERE family_id = ?"), {familyId});
}

// Takes the row the caller has just read, and its presence decides between update and insert. The
// quantity is the complete new stock, not a difference, so the read and this write have to share a
// transaction or a move made in between would be overwritten.
void InventoryRepository::writeFamilyQuantity(const std::optional<FamilyStockData>& row, const QString& familyId,
                                              double after)
{
    SqlConnection& db = _database.connection();
    if (row) {
        FamilyStockCompanion change;
        change.quantity = after;
        change.updatedAt = _context.clock.now();
        db.update(FamilyStockTable(), change, QStringLiteral("id = ?"), {row->id});
        return;
    }
    FamilyStockCompanion insert;
    insert.id = newRowId();
    insert.familyId = familyId;
    insert.quantity = after;
    db.insert(FamilyStockTable(), insert);
}

std::optional<ProductStockData> InventoryRepository::productStockRow(const QString& productId)
{
    return _database.connection().selectOne<ProductStockTable>(
        QStringLiteral("SELECT * FROM product_stock WHERE product_id = ?"), {productId});
}

// Follows the same contract as writeFamilyQuantity(): the caller passes the row it read, or
// nothing when the product has no stock row yet, together with the complete new quantity.
void InventoryRepository::writeProductQuantity(const std::optional<ProductStockData>& row, const QString& productId,
                                               double after)
{
    SqlConnection& db = _database.connection();
    if (row) {
        ProductStockCompanion change;
        change.quantity = after;
        change.updatedAt = _context.clock.now();
        db.update(ProductStockTable(), change, QStringLiteral("id = ?"), {row->id});
        return;
    }
    ProductStockCompanion insert;
    insert.id = newRowId();
    insert.productId = productId;
    insert.quantity = after;
    insert.updatedAt = _context.clock.now();
    db.insert(ProductStockTable(), insert);
}

// The entity is the product for its own stock and the family for a pool, with the related product
// telling which member was involved. Types are stored as they stand in the options, so a caller
// that wants them derived from the reason has to resolve them first.
void InventoryRepository::recordStockMove(const QString& entityId, const QString& entityType, double before,
                                          double after, const QString& reason, const StockMoveOptions& options)
{
    _auditLog.record(entityId, entityType,
                     {.fieldName = QStringLiteral("quantity"),
                      .oldValue = decimalText(before),
                      .newValue = decimalText(after),
                      .userId = textOrNothing(userFor(options)),
                      .deviceId = textOrNothing(deviceFor(options)),
                      .reason = reason,
                      .movementType = options.movementType,
                      .relatedProductId = options.relatedProductId,
                      .sourceType = options.sourceType,
                      .sourceId = options.sourceId,
                      .sourceFolio = options.sourceFolio,
                      .unitSnapshot = options.unitSnapshot,
                      .costBeforeCents = options.costBeforeCents,
                      .costAppliedCents = options.costAppliedCents,
                      .costAfterCents = options.costAfterCents,
                      .automatic = options.automatic});
}

// Moves the stock of a pool, either for one member, when moveAt() has set the related product, or
// for the family as a whole. Through moveAt() it runs inside a transaction that is already open,
// so transaction() is entered a second time here.
void InventoryRepository::adjustFamilyStock(const QString& familyId, const QString& reason, double delta,
                                            const StockMoveOptions& options)
{
    requireAcceptedMove(delta);
    StockMoveOptions resolved = options;
    resolved.movementType = options.movementType.value_or(InventoryMovementTypes::fallback(reason, delta));
    resolved.sourceType = options.sourceType.value_or(InventorySourceTypes::forMovement(*resolved.movementType));
    // A bag has no cost applied of its own.
    resolved.costAppliedCents = std::nullopt;

    _database.connection().transaction([&] {
        // Stated moves must be whole when the pool is counted in pieces: adding 2.5 is refused
        // there, but accepted when a member sells fractions. Moves that follow a document keep
        // their quantity as it is.
        if (!followsDocument(reason, delta, options))
            delta = poolQuantity(familyId, delta);
        const std::optional<FamilyStockData> row = familyStockRow(familyId);
        const double before = row ? row->quantity : 0.0;
        const double after = before + delta;
        requireFiniteResult(after);
        requireStockWithinBound(before, after);
        refuseBelowZero(before, delta, options);
        writeFamilyQuantity(row, familyId, after);
        recordStockMove(familyId, QStringLiteral("family_stock"), before, after, reason, resolved);
        if (delta > 0)
            activateFamilyMembers(familyId, resolved);
    });
}

// When the move names a member, that one alone is switched on. Otherwise the goods arrived for the
// family, and its inactive members that are not archived are switched on.
void InventoryRepository::activateFamilyMembers(const QString& familyId, const StockMoveOptions& options)
{
    if (options.relatedProductId) {
        activateIfNeeded(*options.relatedProductId, options);
        return;
    }
    // The ids are collected first and the products updated afterwards, so the table is not changed
    // while the query is still stepping through it.
    QStringList inactive;
    _database.connection().query(
        QStringLiteral("SELECT id FROM products WHERE family_id = ? AND active = 0 AND archived = 0"), {familyId},
        [&](const SqlRow& row) { inactive.append(row.text(0)); });
    for (const QString& productId : std::as_const(inactive))
        activateIfNeeded(productId, options);
}

QString InventoryRepository::poolOfPiecesMessage()
{
    return QStringLiteral("Los productos de esta familia se venden por pieza: la cantidad debe ser un número entero.");
}

// Asks the quantity rule whether half a unit would be accepted: if 0.5 is refused, the goods are
// counted in pieces. This keeps the list of such units in one place.
bool InventoryRepository::countedInPieces(const QString& itemType, const QString& unit)
{
    return !SaleQuantityRule::wholeStockUnits(itemType, unit, 0.5);
}

// A pool is held to whole numbers when at least one member is sold in pieces and no member sells
// fractions, so a family without members is not. With a changed product the question becomes "what
// if": a family with one piece member and one bulk member gives false today, and true when the
// bulk member is passed as leaving.
bool InventoryRepository::poolOfPieces(const QString& familyId, const std::optional<QString>& changed,
                                       ChangedMember as)
{
    bool pieceMember = changed && as == ChangedMember::SoldInPieces;
    bool fractionsSell = changed && as == ChangedMember::SoldInBulk;
    _database.connection().query(
        QStringLiteral("SELECT id, item_type, unit FROM products WHERE family_id = ? AND archived = 0"), {familyId},
        [&](const SqlRow& row) {
            // The stored unit of the changed product is the old one, so its row is skipped; the
            // two flags above already speak for it, and for a leaving product both stay false.
            if (changed && row.text(0) == *changed)
                return;
            // A member sold in bulk (or anything not counted in pieces) sells fractions of the pool.
            if (countedInPieces(row.text(1), row.text(2)))
                pieceMember = true;
            else
                fractionsSell = true;
        });
    return pieceMember && !fractionsSell;
}

// Passes the quantity through unchanged for a pool that may hold fractions. For a pool of pieces
// the whole number given back by the rule is what callers must store, and a fraction throws.
double InventoryRepository::poolQuantity(const QString& familyId, double quantity)
{
    if (!poolOfPieces(familyId))
        return quantity;
    const std::optional<double> whole = SaleQuantityRule::wholeUnits(QStringLiteral("pieza"), quantity);
    if (!whole)
        throw EntryBoundError(poolOfPiecesMessage());
    return *whole;
}

QString InventoryRepository::wholeStockFirstMessage(const QString& holder, double quantity, const QString& why)
{
    // "de" + "el inventario compartido..." is "del inventario compartido...".
    const QString of = holder.startsWith(QStringLiteral("el ")) ? QStringLiteral("del ") + holder.mid(3)
                                                                 : QStringLiteral("de ") + holder;
    return QStringLiteral("Primero deja en un número entero la existencia ") + of + QStringLiteral(" (")
        + shortestDecimalDigits(quantity) + QStringLiteral("): ") + why;
}

// Starts with "el " in lower case, which wholeStockFirstMessage() relies on to form "del". A
// family that is not found gives an empty name between the quotes, not an error.
QString InventoryRepository::poolHolderText(const QString& familyId)
{
    const std::optional<SqlValue> name
        = _database.connection().scalar(QStringLiteral("SELECT name FROM families WHERE id = ?"), {familyId});
    return QStringLiteral("el inventario compartido de «") + (name ? name->toText() : QString())
        + QStringLiteral("»");
}

// Tells whether a product may change to this unit with the stock as it stands. The answer is the
// message to show, or nothing when the change may go ahead, and nothing is written. Two stocks
// matter: the product's own, and that of the pool it belongs to or would join.
std::optional<QString> InventoryRepository::unitChangeStockRefusal(const Product& product, const QString& itemType,
                                                                   const QString& unit,
                                                                   const std::optional<QString>& poolFamilyId)
{
    // Moving to a unit that allows fractions cannot conflict with an existing quantity.
    if (!countedInPieces(itemType, unit))
        return std::nullopt;
    const QString why = QStringLiteral("«") + ProductDisplayName::displayName(product)
        + QStringLiteral("» se venderá por pieza.");
    const auto whole = [](double quantity) { return SaleQuantityRule::fitsUnit(QStringLiteral("pieza"), quantity); };
    // Its own stock counts unless it already sells from that pool (then its own row is read by nobody).
    const bool pooled = poolFamilyId && product.inventoryMode == QStringLiteral("shared")
        && product.familyId == poolFamilyId;
    const double own = pooled ? 0.0 : getProductQuantity(product.id);
    if (!whole(own))
        return wholeStockFirstMessage(QStringLiteral("«") + ProductDisplayName::displayName(product)
                                          + QStringLiteral("»"),
                                      own, why);
    // The product is judged as if it already sold in pieces. If another member still sells
    // fractions, the pool may go on holding one and there is nothing to refuse.
    if (!poolFamilyId || !poolOfPieces(*poolFamilyId, product.id, ChangedMember::SoldInPieces))
        return std::nullopt;
    const double pool = watchSharedFamilyBag(*poolFamilyId);
    // The product's own stock is added because it would join the pool. Own stock is known to be
    // whole by now, so with 3 of its own and 4.5 in the pool the sum of 7.5 is refused, and the
    // message names the pool and its 4.5 as the stock to correct.
    if (whole(pool + own))
        return std::nullopt;
    return wholeStockFirstMessage(poolHolderText(*poolFamilyId), pool, why);
}

// Covers the member whose departure turns the pool into one of pieces. Take a family with a piece
// member, a bulk member and 2.5 in the pool: that is fine today, but without the bulk member
// nobody could sell the half. If the pool is already one of pieces, or would still allow fractions
// afterwards, there is no refusal. An archived product does not count as a member, so its leaving
// changes nothing.
std::optional<QString> InventoryRepository::leavingPoolRefusal(const Product& product)
{
    if (!product.familyId || product.archived || poolOfPieces(*product.familyId)
        || !poolOfPieces(*product.familyId, product.id, ChangedMember::Leaves))
        return std::nullopt;
    const double pool = watchSharedFamilyBag(*product.familyId);
    if (SaleQuantityRule::fitsUnit(QStringLiteral("pieza"), pool))
        return std::nullopt;
    return wholeStockFirstMessage(poolHolderText(*product.familyId), pool,
                                  QStringLiteral("sin «") + ProductDisplayName::displayName(product)
                                      + QStringLiteral("» los productos que quedan se venden por pieza."));
}

double InventoryRepository::watchSharedFamilyBag(const QString& familyId)
{
    const std::optional<SqlValue> quantity = _database.connection().scalar(
        QStringLiteral("SELECT quantity FROM family_stock WHERE family_id = ?"), {familyId});
    return quantity ? quantity->toReal() : 0.0;
}

// The entries share one transaction, so a delivery with one refused product is not meant to be
// booked in part. Of the caller's options only the device and the user are carried over; the types
// are fixed to those of a receipt.
void InventoryRepository::addFamilyDetailedInventory(const std::vector<std::pair<QString, double>>& quantities,
                                                     const StockMoveOptions& options)
{
    _database.connection().transaction([&] {
        for (const auto& [productId, quantity] : quantities) {
            // A zero would change no stock and still leave an audit row.
            if (quantity == 0)
                continue;
            adjustProductStock(productId, QStringLiteral("Entrada de inventario por familia"), quantity,
                               {.deviceId = options.deviceId,
                                .userId = options.userId,
                                .movementType = InventoryMovementTypes::receipt,
                                .sourceType = InventorySourceTypes::inventoryEntry});
        }
    });
}

// A shared family has one quantity of its own; for any other mode the members' own rows are added
// up, leaving out archived products. SQLite's total() gives 0.0 when there is nothing to add,
// where sum() would give NULL.
double InventoryRepository::watchFamilyQuantity(const Family& family)
{
    if (family.inventoryMode == sharedMode)
        return watchSharedFamilyBag(family.id);
    const std::optional<SqlValue> sum = _database.connection().scalar(
        QStringLiteral("SELECT total(s.quantity) FROM product_stock s JOIN products p ON p.id = s.product_id"
                       " WHERE p.family_id = ? AND p.archived = 0"),
        {family.id});
    return sum ? sum->toReal() : 0.0;
}

QHash<QString, double> InventoryRepository::watchFamilyQuantities()
{
    QHash<QString, double> quantities;
    // Applies the rule of watchFamilyQuantity() to all families in one query. The member
    // quantities are summed per family in the subquery before the join, so each family yields one
    // row for them. The left joins together with coalesce keep families without any stock in the
    // result, with 0.
    _database.connection().query(
        QStringLiteral("SELECT f.id, CASE WHEN f.inventory_mode = ? THEN coalesce(b.quantity, 0)"
                       " ELSE coalesce(m.quantity, 0) END"
                       " FROM families f LEFT JOIN family_stock b ON b.family_id = f.id"
                       " LEFT JOIN (SELECT p.family_id, total(s.quantity) AS quantity"
                       " FROM products p JOIN product_stock s ON s.product_id = p.id"
                       " WHERE p.family_id IS NOT NULL AND p.archived = 0 GROUP BY p.family_id) m"
                       " ON m.family_id = f.id"),
        {sharedMode}, [&](const SqlRow& row) { quantities.insert(row.text(0), row.real(1)); });
    return quantities;
}

// Reads the products in display order and their quantities separately, then joins the two by id.
// The quantity is what each member can sell from, so it comes from the SellingStock expression and
// not straight from product_stock. The rowid settles the order of equal names.
std::vector<ProductWithStock> InventoryRepository::watchFamilyMembers(const QString& familyId)
{
    const std::vector<Product> products = _database.connection().select<ProductsTable>(
        QStringLiteral("SELECT * FROM products WHERE family_id = ? AND archived = 0 ORDER BY name, rowid"), {familyId});
    QHash<QString, double> stock;
    _database.connection().query(
        QStringLiteral("SELECT p.id, coalesce(") + SellingStock::quantity()
            + QStringLiteral(", 0) FROM products p WHERE p.family_id = ? AND p.archived = 0"),
        {familyId}, [&](const SqlRow& row) { stock.insert(row.text(0), row.real(1)); });
    std::vector<ProductWithStock> members;
    members.reserve(products.size());
    for (const Product& product : products)
        members.push_back({product, stock.value(product.id, 0.0)});
    return members;
}

// Replaces the stock with what was counted. The old quantity is read for the audit row and the
// direction of the movement, not to work out the new one.
void InventoryRepository::setProductStockExact(const QString& productId, double quantity, const QString& reason,
                                               const StockMoveOptions& options)
{
    requireCount(quantity);
    _database.connection().transaction([&] {
        const std::optional<Product> product = productById(productId);
        if (!product)
            throw StateError(QStringLiteral("El producto ya no existe."));
        // A count of goods sold by the piece finds whole pieces.
        quantity = SaleQuantityRule::requireStockFitsUnit(product->itemType, product->unit, quantity);
        // The count goes to where the goods are kept: after a merge that can be another product,
        // and for a member of a shared family it is the pool.
        const StockPlace place = writablePlaceOf(*product);
        // The count of a shared member is the count of what its family holds: the only stock it sells from.
        if (place.familyId) {
            StockMoveOptions member = options;
            member.relatedProductId = place.holder.id;
            setFamilyStockExact(*place.familyId, quantity, reason, member);
            return;
        }
        refuseMedicine(place.holder.id);
        const QString holderId = place.holder.id;
        const std::optional<ProductStockData> row = productStockRow(holderId);
        const double before = row ? row->quantity : 0.0;
        writeProductQuantity(row, holderId, quantity);
        recordStockMove(holderId, QStringLiteral("product_stock"), before, quantity, reason,
                        countMove(options, before, quantity));
        // Finding goods switches the product on; a count of zero leaves it as it was. For a pool,
        // setFamilyStockExact() takes this step itself.
        if (quantity > 0)
            activateIfNeeded(holderId, options);
    });
}

void InventoryRepository::setFamilyStockExact(const QString& familyId, double quantity, const QString& reason,
                                              const StockMoveOptions& options)
{
    requireCount(quantity);
    _database.connection().transaction([&] {
        quantity = poolQuantity(familyId, quantity);
        const std::optional<FamilyStockData> row = familyStockRow(familyId);
        const double before = row ? row->quantity : 0.0;
        writeFamilyQuantity(row, familyId, quantity);
        StockMoveOptions move = countMove(options, before, quantity);
        // countMove() does not carry the related product over, so the member that was counted is
        // put back here.
        move.relatedProductId = options.relatedProductId;
        recordStockMove(familyId, QStringLiteral("family_stock"), before, quantity, reason, move);
        // A count of the family as a whole switches nothing on, unlike incoming goods in
        // adjustFamilyStock(), which can switch on the inactive members.
        if (quantity > 0 && options.relatedProductId)
            activateIfNeeded(*options.relatedProductId, options);
    });
}

// Moves the complete stock of one product to another product or to the pool that product sells
// from, and returns the quantity moved. The source may be negative, in which case the debt moves
// along. Zero returns early, without any audit row.
double InventoryRepository::transferOwnStock(const StockTransfer& transfer)
{
    const std::optional<ProductStockData> source = productStockRow(transfer.fromProductId);
    const double moved = source ? source->quantity : 0.0;
    if (moved == 0.0)
        return 0.0;
    // A medicine's stock lives in its lots; moving the total alone would leave lots behind.
    refuseMedicine(transfer.fromProductId);
    refuseMedicine(transfer.toProductId);
    _database.connection().transaction([&] {
        // The source is emptied before the destination is read. If both ids name the same product
        // and it has no pool, the destination therefore reads 0 and gets its own quantity back
        // instead of twice as much.
        writeProductQuantity(source, transfer.fromProductId, 0.0);
        StockMoveOptions out;
        // The direction follows from the sign: emptying a stock of 5 is an outgoing adjustment,
        // while bringing -3 up to 0 is an incoming one.
        out.movementType = InventoryMovementTypes::forCount(moved, 0.0);
        out.sourceType = InventorySourceTypes::manualAdjustment;
        out.relatedProductId = transfer.outRelatedProductId;
        recordStockMove(transfer.fromProductId, QStringLiteral("product_stock"), moved, 0.0, transfer.outReason, out);

        StockMoveOptions in;
        in.sourceType = InventorySourceTypes::manualAdjustment;
        if (const std::optional<QString> familyId = sharedFamilyOf(transfer.toProductId)) {
            const std::optional<FamilyStockData> bag = familyStockRow(*familyId);
            const double before = bag ? bag->quantity : 0.0;
            const double after = before + moved;
            requireFiniteResult(after);
            // The sum is what must be whole, not the part that moves: 1.5 joining 2.5 makes 4 and
            // is accepted, while 1.5 joining 2 is refused.
            if (poolOfPieces(*familyId) && !SaleQuantityRule::fitsUnit(QStringLiteral("pieza"), after))
                refuseFractionTransferred(transfer, moved, before, poolHolderText(*familyId),
                                          poolHolderText(*familyId) + QStringLiteral(" se cuenta por pieza."));
            writeFamilyQuantity(bag, *familyId, after);
            in.movementType = InventoryMovementTypes::forCount(before, after);
            in.relatedProductId = transfer.toProductId;
            recordStockMove(*familyId, QStringLiteral("family_stock"), before, after, transfer.inReason, in);
            // Leaves the callback and not the method, so the quantity moved is still returned to
            // the caller.
            return;
        }
        const std::optional<ProductStockData> target = productStockRow(transfer.toProductId);
        const double before = target ? target->quantity : 0.0;
        const double after = before + moved;
        requireFiniteResult(after);
        // The same rule for a product that keeps its own stock: the resulting total has to suit
        // its unit. If the product cannot be found there is no unit to check against.
        if (const std::optional<Product> receiver = productById(transfer.toProductId);
            receiver && !SaleQuantityRule::wholeStockUnits(receiver->itemType, receiver->unit, after)) {
            const QString name = QStringLiteral("«") + ProductDisplayName::displayName(*receiver) + QStringLiteral("»");
            refuseFractionTransferred(transfer, moved, before, name, name + QStringLiteral(" se vende por pieza."));
        }
        writeProductQuantity(target, transfer.toProductId, after);
        in.movementType = InventoryMovementTypes::forCount(before, after);
        recordStockMove(transfer.toProductId, QStringLiteral("product_stock"), before, after, transfer.inReason, in);
    });
    return moved;
}

void InventoryRepository::refuseFractionTransferred(const StockTransfer& transfer, double moved, double before,
                                                   const QString& destination, const QString& why)
{
    // The stock to set whole first is the one holding the fraction: what moves, else what receives it.
    if (!SaleQuantityRule::fitsUnit(QStringLiteral("pieza"), moved)) {
        const std::optional<Product> source = productById(transfer.fromProductId);
        const QString name = source ? ProductDisplayName::displayName(*source) : QString();
        throw EntryBoundError(wholeStockFirstMessage(QStringLiteral("«") + name + QStringLiteral("»"), moved, why));
    }
    throw EntryBoundError(wholeStockFirstMessage(destination, before, why));
}

// Source and destination are the same product on purpose: transferOwnStock() empties the product's
// own row and then finds the pool through the family it sells from. The product must therefore
// already be a member of the shared family when this is called; otherwise its stock just returns
// to its own row.
double InventoryRepository::poolOwnStock(const Product& product, const QString& familyName)
{
    return transferOwnStock(
        {.fromProductId = product.id,
         .toProductId = product.id,
         .outReason = QStringLiteral("Existencia pasada al inventario compartido de ") + familyName,
         .inReason = QStringLiteral("Existencia de ") + ProductDisplayName::displayName(product)
             + QStringLiteral(" sumada al inventario compartido")});
}

// Lists products and shared pools together. The limit is the tolerance below zero rather than zero
// itself, so that a residue of rounding is not shown as a debt. Archived entries are included and
// marked as such.
std::vector<NegativeStockItem> InventoryRepository::watchNegativeStock()
{
    std::vector<NegativeStockItem> items;
    _database.connection().query(
        QStringLiteral("SELECT p.name, p.internal_code, p.unit, s.quantity, 0 AS shared_family, p.archived"
                       " FROM product_stock s JOIN products p ON p.id = s.product_id WHERE s.quantity < ?"
                       " UNION ALL"
                       " SELECT f.name, NULL, NULL, b.quantity, 1, f.archived"
                       " FROM family_stock b JOIN families f ON f.id = b.family_id WHERE b.quantity < ?"),
        {-Tolerance, -Tolerance}, [&](const SqlRow& row) {
            NegativeStockItem item;
            item.name = row.text(0);
            // Pools have neither a code nor a unit, so the second half of the query gives NULL for
            // both and the fields stay unset.
            if (!row.isNull(1))
                item.internalCode = row.text(1);
            if (!row.isNull(2))
                item.unit = row.text(2);
            item.quantity = row.real(3);
            item.isSharedFamily = row.integer(4) == 1;
            item.archived = row.integer(5) == 1;
            items.push_back(std::move(item));
        });
    // Sorting happens here because toLower() also folds accented letters, which SQLite's built-in
    // lower() by default does not. The sort is stable, so equal names keep the order of the query.
    std::stable_sort(items.begin(), items.end(), [](const NegativeStockItem& a, const NegativeStockItem& b) {
        return a.name.toLower() < b.name.toLower();
    });
    return items;
}

// Brings each stock below the tolerance up to exactly zero, products first and pools after, and
// returns how many rows were changed. It works on the stock rows directly, without following
// merges, and switches no product on, since no goods have arrived.
int InventoryRepository::resetNegativeStockToZero(const StockMoveOptions& options)
{
    const QString reason = QStringLiteral("Restablecimiento de inventario negativo de Korvel Holvane");
    SqlConnection& db = _database.connection();
    int count = 0;
    db.transaction([&] {
        const std::vector<ProductStockData> products = db.select<ProductStockTable>(
            QStringLiteral("SELECT * FROM product_stock WHERE quantity < ? ORDER BY rowid"), {-Tolerance});
        for (const ProductStockData& row : products) {
            const std::optional<Product> product
                = db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {row.productId});
            // A stock row whose product is gone ends the whole reset with an error, not just this
            // one row. The product is needed for the unit kept in the audit row.
            if (!product)
                throw StateError(QStringLiteral("El producto ya no existe."));
            writeProductQuantity(row, row.productId, 0.0);
            StockMoveOptions move;
            move.deviceId = options.deviceId;
            move.userId = options.userId;
            // Rising from below zero to zero is an incoming adjustment, so the type can be fixed
            // without comparing quantities.
            move.movementType = InventoryMovementTypes::adjustmentIn;
            move.sourceType = InventorySourceTypes::manualAdjustment;
            move.relatedProductId = row.productId;
            move.unitSnapshot = product->unit;
            recordStockMove(row.productId, QStringLiteral("product_stock"), row.quantity, 0.0, reason, move);
            ++count;
        }
        const std::vector<FamilyStockData> bags = db.select<FamilyStockTable>(
            QStringLiteral("SELECT * FROM family_stock WHERE quantity < ? ORDER BY rowid"), {-Tolerance});
        // These rows exist already, so they are updated by their own id. The audit row names the
        // family and carries no unit or related product, since a pool belongs to its members
        // together.
        for (const FamilyStockData& bag : bags) {
            FamilyStockCompanion change;
            change.quantity = 0.0;
            change.updatedAt = _context.clock.now();
            db.update(FamilyStockTable(), change, QStringLiteral("id = ?"), {bag.id});
            StockMoveOptions move;
            move.deviceId = options.deviceId;
            move.userId = options.userId;
            move.movementType = InventoryMovementTypes::adjustmentIn;
            move.sourceType = InventorySourceTypes::manualAdjustment;
            recordStockMove(bag.familyId, QStringLiteral("family_stock"), bag.quantity, 0.0, reason, move);
            ++count;
        }
    });
    return count;
}

void InventoryRepository::activateIfNeeded(const QString& productId, const StockMoveOptions& options)
{
    // Goods never bring back what the owner retired: a merged duplicate or an archived product stays off.
    const std::vector<std::vector<SqlValue>> flags = _database.connection().rows(
        QStringLiteral("SELECT active, archived FROM products WHERE id = ?"), {productId});
    // Nothing is done for an unknown product, one that is already active or one that is archived.
    // The audit row below is thus written when the flag really changes, and repeated deliveries do
    // not add more.
    if (flags.empty() || flags.front()[0].toInteger() != 0 || flags.front()[1].toInteger() != 0)
        return;
    _database.connection().execute(QStringLiteral("UPDATE products SET active = 1 WHERE id = ?"), {productId});
    _auditLog.record(productId, QStringLiteral("product"),
                     {.fieldName = QStringLiteral("active"),
                      .oldValue = QStringLiteral("false"),
                      .newValue = QStringLiteral("true"),
                      .userId = textOrNothing(userFor(options)),
                      .deviceId = textOrNothing(deviceFor(options)),
                      .reason = QStringLiteral("Activado automáticamente al recibir inventario")});
}

StockPlace InventoryRepository::stockPlaceOf(const Product& product)
{
    return placeOf(stockHolderOf(product));
}

// Expects the product at the end of the merge chain, because the family is looked up for that one:
// a duplicate that was merged away may have belonged to another family.
StockPlace InventoryRepository::placeOf(Product holder)
{
    // Looked up before the holder is moved into the result, since its id is needed here.
    std::optional<QString> familyId = SellingStock::familyOf(_database.connection(), holder.id);
    return {.holder = std::move(holder), .familyId = std::move(familyId)};
}

std::optional<Product> InventoryRepository::productToSell(const QString& productId)
{
    return MergeChain(_database.connection()).kept(productId);
}

std::optional<Product> InventoryRepository::productById(const QString& productId)
{
    return _database.connection().selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"),
                                                           {productId});
}

// Ignores a refusal the chain may report and returns the product it ended at, so quantities can
// still be shown for a product that is no longer kept. Paths that write must use writablePlaceOf()
// or look at the refusal themselves, as moveSellableStock() does.
Product InventoryRepository::stockHolderOf(const Product& product)
{
    return MergeChain(_database.connection()).endOf(product).product;
}

// Goes through kept() where stockPlaceOf() goes through endOf(); adjustProductStock() and
// setProductStockExact() find their place this way.
StockPlace InventoryRepository::writablePlaceOf(const Product& product)
{
    return placeOf(MergeChain(_database.connection()).kept(product));
}

QString InventoryRepository::mergedArchiveReasonPrefix()
{
    return MergeChain::mergedArchiveReasonPrefix();
}

// Reads the product's own row and nothing else. For a member of a shared family this is not what
// it sells from; getStockQuantity() answers that.
double InventoryRepository::getProductQuantity(const QString& productId)
{
    const std::optional<SqlValue> quantity = _database.connection().scalar(
        QStringLiteral("SELECT quantity FROM product_stock WHERE product_id = ?"), {productId});
    return quantity ? quantity->toReal() : 0.0;
}

double InventoryRepository::getStockQuantity(const QString& productId)
{
    return SellingStock::quantityOf(_database.connection(), productId);
}

QHash<QString, double> InventoryRepository::getStockQuantities(const QStringList& productIds)
{
    return SellingStock::quantitiesOf(_database.connection(), productIds);
}

// Follows merges first, which the overload taking an id does not do: with the id of a merged
// duplicate, that one asks about the duplicate itself.
double InventoryRepository::getStockQuantity(const Product& product)
{
    return getStockQuantity(stockHolderOf(product).id);
}

double InventoryRepository::medicineSellableQuantity(const QString& productId)
{
    // The limit is today's midnight and not the present moment, so a lot whose expiry falls at the
    // start of today can be sold all day, and one that expired the day before cannot. Defective
    // and empty lots are left out, and a medicine without usable lots gives 0.
    const qint64 startOfToday = _context.clock.now().date().startOfDay().toSecsSinceEpoch();
    const std::optional<SqlValue> sum = _database.connection().scalar(
        QStringLiteral("SELECT total(quantity) FROM medicine_batches WHERE product_id = ? AND quantity > 0"
                       " AND defective = 0 AND expires_at >= ?"),
        {productId, startOfToday});
    return sum ? sum->toReal() : 0.0;
}

double InventoryRepository::getSellableQuantity(const Product& product)
{
    // Anything that is not a physical product has no stock to run out of, and infinity lets
    // callers compare quantities without a special case.
    if (product.itemType != QStringLiteral("physical"))
        return std::numeric_limits<double>::infinity();
    return sellableQuantityAt(stockHolderOf(product));
}

// For a medicine the usable lots are added up instead of reading the stock quantity, so expired
// and defective lots do not count as available. The product passed in must already be the holder,
// because merges are not followed here.
double InventoryRepository::sellableQuantityAt(const Product& holder)
{
    if (isMedicine(holder.id))
        return medicineSellableQuantity(holder.id);
    return getStockQuantity(holder.id);
}

// Checks without reserving anything: stock can still change before the sale is written, and the
// move itself is tested again by refuseBelowZero(). The quantity is checked before the item type,
// so a service also needs one above zero.
void InventoryRepository::ensureSellableQuantity(const Product& product, double quantity)
{
    requireSaleQuantity(quantity);
    if (product.itemType != QStringLiteral("physical"))
        return;
    const Product holder = stockHolderOf(product);
    refuseShortage(holder, quantity, sellableQuantityAt(holder));
}

void InventoryRepository::requireSaleQuantity(double quantity)
{
    if (!std::isfinite(quantity) || quantity <= 0)
        throw ArgumentError(QStringLiteral("La cantidad debe ser mayor que cero."));
}

// Ends normally when the move is allowed. The tolerance lets a stock finish a hair below zero, as
// happens when decimal quantities do not cancel out exactly.
void InventoryRepository::refuseBelowZero(double before, double delta, const StockMoveOptions& options)
{
    if (options.allowNegative || before + delta >= -Tolerance)
        return;
    // Taking 3 from a stock of 2 arrives here and reports that 2 are left. The test inside
    // refuseShortage() is the one above rearranged, so the general message below serves moves that
    // named no product.
    if (options.shortageOf)
        refuseShortage(*options.shortageOf, -delta, before);
    throw InsufficientInventoryException(InsufficientInventoryException::negativeStockMessage());
}

void InventoryRepository::refuseShortage(const Product& product, double quantity, double available)
{
    if (quantity <= available + Tolerance)
        return;
    const QString name = ProductDisplayName::displayName(product);
    // A positive remainder is worth telling the cashier, as it can still be sold. At zero or below
    // there is no useful figure, so the message asks for a stock entry instead.
    if (available > 0) {
        throw InsufficientInventoryException(QStringLiteral("Sólo hay ") + availableText(available) + QLatin1Char(' ')
                                             + product.unit + QStringLiteral(" de ") + name
                                             + QStringLiteral(" disponibles."));
    }
    throw InsufficientInventoryException(name
                                         + QStringLiteral(" no tiene existencia. Registra una entrada de inventario."));
}

} // namespace korvel
