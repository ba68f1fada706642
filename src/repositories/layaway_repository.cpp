/*
 * Creates, delivers and cancels layaways, keeping the stock, the debt, the cash and the audit
 * trail in step with each one. Both ways of creating meet in createWithTotal, which settles
 * products and amounts first and then writes the layaway, its items, the stock moves, the
 * receivable and the deposit in one transaction. Delivery and cancellation take the caller's copy
 * of a layaway but decide on the row read again by stored() inside their own transaction. A throw
 * at any step there undoes the steps before it, so the order of the writes matters less than
 * keeping them all inside.
 */
#include "repositories/layaway_repository.h"

#include "core/catalog/product_display.h"
#include "core/utils/row_id.h"
#include "database/folio_counter.h"
#include "database/korvel_database.h"
#include "database/tables/cash_movements_table.h"
#include "database/tables/quote_items_table.h"
#include "database/tables/quotes_table.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/audit_log_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/joined_rows.h"
#include "repositories/merge_chain.h"
#include "repositories/quote_ticket_hold.h"
#include "repositories/receivables_repository.h"

#include <cmath>

namespace korvel {

namespace {

const QString layawayEntity = QStringLiteral("layaway");
// Together with the layaway's id this finds its receivable. The SQL of watchOpenReceivables spells
// the same word out, so the two must change together.
const QString layawaySource = QStringLiteral("layaway");
const QString cancelledStatus = QStringLiteral("cancelled");
const QString deliveredStatus = QStringLiteral("delivered");
// Compared with the status of the layaway and with that of its receivable; deliver needs both to
// carry it.
const QString paidStatus = QStringLiteral("paid");

// An empty user or device id reaches the audit log as absent, not as an empty text.
std::optional<QString> textOrNothing(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

/** The line's own amount; the refusals of EntryBounds::requireLineAmount past the largest amount or quantity. */
qint64 lineSubtotal(const LayawayLine& line)
{
    return EntryBounds::requireLineAmount(line.unitPriceCents, line.quantity);
}

QString documentName(const QString& folio)
{
    return QStringLiteral("Apartado ") + folio;
}

// Shared by the cancelled receivable and the refund movement, so both carry the same words for one
// cancellation.
QString cancellationReason(const QString& folio, const QString& reason)
{
    return QStringLiteral("Cancelación apartado ") + folio + QStringLiteral(": ") + reason;
}

} // namespace

// The context and the repositories are kept as references, so they must outlive this object.
LayawayRepository::LayawayRepository(const RepositoryContext& context, AuditLogRepository& auditLog,
                                     InventoryRepository& inventory, ReceivablesRepository& receivables,
                                     CashRegisterRepository& cashRegisters)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
    , _inventory(inventory)
    , _receivables(receivables)
    , _cashRegisters(cashRegisters)
{ }

// Works on the lines in place: the quantities it leaves in them are the ones later stored and
// taken from stock. Two pieces at 1550 and one at 900 give 3100 + 900 = 4000; with an agreed total
// of 3990 the answer is 3990, and a deposit of 4000 is then refused.
qint64 LayawayRepository::validatedTotal(NewLayaway& layaway, std::optional<qint64> agreedTotal)
{
    if (layaway.lines.empty())
        throw ArgumentError(QStringLiteral("El apartado no tiene productos"));
    qint64 total = 0;
    for (LayawayLine& line : layaway.lines) {
        const bool valid = std::isfinite(line.quantity) && line.quantity > 0 && line.unitPriceCents >= 0;
        // The goods leave the shelf as they would at the till: whole pieces, and never a priced line for $0.00.
        if (valid)
            line.quantity = SaleQuantityRule::requireSaleLine(line.product.unit, line.unitPriceCents, line.quantity);
        // The quantity is tested a second time because requireSaleLine may have replaced it. A
        // quantity that is not finite never reaches that call and ends here too.
        if (!valid || line.quantity <= 0)
            throw ArgumentError(QStringLiteral("El apartado contiene cantidades o precios inválidos"));
        // The sum is checked as each line is added, on the quantity already made whole.
        total = EntryBounds::requireTotal(total, lineSubtotal(line));
    }
    // Replaces the sum only after every line has passed its checks, so a quote's lines get no
    // easier treatment, and before the deposit is compared with it.
    if (agreedTotal)
        total = *agreedTotal;
    // Both ends are allowed: with a total of 4000, deposits of 0 and 4000 pass, while -1 and 4001
    // are refused.
    EntryBounds::requireAmount(layaway.deposit.cents);
    if (layaway.deposit.cents < 0 || layaway.deposit.cents > total)
        throw ArgumentError(QStringLiteral("El anticipo no puede superar el total"));
    return total;
}

Layaway LayawayRepository::create(const NewLayaway& layaway)
{
    return createWithTotal(layaway, std::nullopt);
}

// Merged products are resolved before validation, because the quantity rule looks at the unit of
// the product that will really be laid away. Only then does the transaction open, and inside it
// every check on client and goods comes before the first write.
Layaway LayawayRepository::createWithTotal(const NewLayaway& request, std::optional<qint64> agreedTotal)
{
    // A copy, since both the products and the quantities of the lines may be rewritten below while
    // the caller's request stays as it was.
    NewLayaway layaway = request;
    // A line of a product a merge retired lays away the product it went to, at the agreed price.
    MergeChain chains(_database.connection());
    for (LayawayLine& line : layaway.lines)
        line.product = chains.kept(line.product);
    const qint64 total = validatedTotal(layaway, agreedTotal);
    // Chosen before any write because the items, the receivable and the audit row all refer to it.
    const QString id = newRowId();
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        // Asked inside the transaction, so a client archived since the screen was drawn is
        // refused.
        const std::optional<SqlValue> client
            = db.scalar(QStringLiteral("SELECT 1 FROM clients WHERE id = ? AND archived = 0"), {layaway.clientId});
        if (!client)
            throw StateError(QStringLiteral("Selecciona un cliente activo"));
        for (const LayawayLine& line : layaway.lines)
            checkReservable(line);

        // Comes before the stock moves because they, the receivable and the audit row quote the
        // folio claimed here.
        const Layaway inserted = insertLayaway(layaway, id, total);
        const QString reason = documentName(inserted.folio);
        for (const LayawayLine& line : layaway.lines) {
            insertItem(id, line);
            _adjustStock(line.product, layaway.deviceId, reason, layaway.userId, -line.quantity);
        }
        // The debt is the full total, not what is left after the deposit. With a total of 4000 and
        // a deposit of 1000, the receivable starts at 4000 and the deposit is then recorded as a
        // payment against it.
        const Receivable receivable = _receivables.createForSource({.amountCents = total,
                                                                    .clientId = layaway.clientId,
                                                                    .description = reason,
                                                                    .deviceId = layaway.deviceId,
                                                                    .sourceId = id,
                                                                    .sourceType = layawaySource,
                                                                    .userId = layaway.userId,
                                                                    .dueAt = layaway.dueAt});
        if (layaway.deposit.cents > 0)
            recordDeposit(layaway, inserted, receivable.id);
        _auditLog.record(id, layawayEntity,
                         {.newValue = QString::number(total),
                          .userId = textOrNothing(layaway.userId),
                          .deviceId = textOrNothing(layaway.deviceId),
                          .reason = reason + QStringLiteral(" creado")});
    });
    // Read again instead of returning the row inserted above, which was read before the deposit
    // could turn it to "paid".
    return stored(id);
}

void LayawayRepository::checkReservable(const LayawayLine& line)
{
    if (line.product.itemType != u"physical")
        throw StateError(QStringLiteral("Solo se pueden apartar productos físicos"));
    if (_database.connection().scalar(QStringLiteral("SELECT 1 FROM medicine_products WHERE product_id = ? LIMIT 1"),
                                      {line.product.id}))
        throw StateError(ProductDisplayName::displayName(line.product)
                         + QStringLiteral(" se controla por lote y todavía no admite apartados."));
    // Each line against the whole stock; two lines of one product meet the negative-stock rule when they move.
    _inventory.ensureSellableQuantity(line.product, line.quantity);
}

Layaway LayawayRepository::insertLayaway(const NewLayaway& layaway, const QString& id, qint64 total)
{
    SqlConnection& db = _database.connection();
    LayawaysCompanion row;
    row.id = id;
    // Claimed within createWithTotal's transaction, after its checks, so a later refusal gives the
    // number back.
    row.folio = FolioCounter(db).claim(FolioSeries::Layaway, layaway.deviceId);
    row.clientId = layaway.clientId;
    row.totalCents = total;
    row.notes = layaway.notes;
    row.dueAt = layaway.dueAt;
    row.createdBy = layaway.userId;
    row.deviceId = layaway.deviceId;
    db.insert(LayawaysTable(), row);
    // The status is not set above, so the row is read back to answer it as stored.
    return stored(id);
}

void LayawayRepository::insertItem(const QString& layawayId, const LayawayLine& line)
{
    LayawayItemsCompanion item;
    item.id = newRowId();
    item.layawayId = layawayId;
    item.productId = line.product.id;
    // The name is kept with the item, so cancel can still name the goods when the product row is
    // gone.
    item.productNameSnapshot = ProductDisplayName::displayName(line.product);
    item.quantity = line.quantity;
    item.unitPriceCents = line.unitPriceCents;
    // The amount at the line's own price. For a layaway made from a quote these need not add up to
    // the layaway's total, which is the quote's.
    item.subtotalCents = lineSubtotal(line);
    _database.connection().insert(LayawayItemsTable(), item);
}

void LayawayRepository::recordDeposit(const NewLayaway& layaway, const Layaway& stored, const QString& receivableId)
{
    // A deposit that settles the account marks this layaway "paid" inside recordPayment.
    _receivables.recordPayment({.amountCents = layaway.deposit.cents,
                                .deviceId = layaway.deviceId,
                                .paymentType = layaway.deposit.paymentType,
                                .receivableId = receivableId,
                                .registerId = layaway.deposit.registerId,
                                .userId = layaway.userId,
                                .notes = QStringLiteral("Anticipo de ") + stored.folio});
}

// The sign of the delta gives the direction: creation passes the quantity negated, cancellation
// passes it as stored. The answer matters only for goods given back, so creation ignores it.
std::optional<StockNotRestored> LayawayRepository::_adjustStock(const Product& product, const QString& deviceId,
                                                                const QString& reason, const QString& userId,
                                                                double delta)
{
    return _inventory.moveSellableStock(product, reason, delta, {.deviceId = deviceId, .userId = userId});
}

Layaway LayawayRepository::createFromQuote(const LayawayFromQuote& request)
{
    SqlConnection& db = _database.connection();
    // The quote is judged as stored when the layaway is written, so a quote sold or laid away
    // meanwhile cannot take its goods off the shelf a second time.
    return db.transaction([&] {
        const std::optional<Quote> quote
            = db.selectOne<QuotesTable>(QStringLiteral("SELECT * FROM quotes WHERE id = ?"), {request.quoteId});
        if (!quote || quote->status != u"open" || !quote->clientId || quote->clientId->isEmpty())
            throw StateError(QStringLiteral("La cotización debe estar vigente y tener cliente"));
        // A ticket already charges this quote: laying it away too would promise the goods twice and leave a
        // ticket that checkout can no longer charge.
        QuoteTicketHold::refuseWhileHeld(db, quote->id, QuoteTicketHold::Purpose::LayAway);
        // The client owes what the quote asks, cash rounding included, as a ticket made from it would charge.
        const Layaway layaway = createWithTotal({.clientId = *quote->clientId,
                                                 .deviceId = request.deviceId,
                                                 .dueAt = request.dueAt,
                                                 .deposit = request.deposit,
                                                 .lines = quoteLines(quote->id),
                                                 .notes = QStringLiteral("Desde cotización ") + quote->folio,
                                                 .userId = request.userId},
                                                quote->totalCents);
        // Runs in the same transaction as the layaway, so a quote cannot end up converted without
        // one, nor stay open beside it.
        db.execute(QStringLiteral("UPDATE quotes SET status = 'converted' WHERE id = ? AND status = 'open'"),
                   {quote->id});
        return layaway;
    });
}

// Joins the product as it is now with the quantity and price the quote promised. A product retired
// by a merge is still returned here; createWithTotal swaps it for the one kept.
std::vector<LayawayLine> LayawayRepository::quoteLines(const QString& quoteId)
{
    SqlConnection& db = _database.connection();
    std::vector<LayawayLine> lines;
    for (const QuoteItem& item : db.select<QuoteItemsTable>(
             QStringLiteral("SELECT * FROM quote_items WHERE quote_id = ? ORDER BY rowid"), {quoteId})) {
        std::optional<Product> product;
        // An item without a product id leaves the product empty and meets the same refusal as one
        // whose product is gone. One such item refuses the whole quote; none is skipped.
        if (item.productId && !item.productId->isEmpty())
            product
                = db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {*item.productId});
        if (!product)
            throw StateError(QStringLiteral("Producto no disponible"));
        lines.push_back({std::move(*product), item.quantity, item.unitPriceCents});
    }
    return lines;
}

void LayawayRepository::deliver(const QString& deviceId, const Layaway& layaway, const QString& userId)
{
    SqlConnection& db = _database.connection();
    // Judged on the rows as stored: a row drawn before a cancellation must not hand goods over.
    db.transaction([&] {
        const Layaway current = stored(layaway.id);
        const std::optional<Receivable> receivable = _receivables.findBySource(layawaySource, current.id);
        // The layaway and its receivable must agree that nothing is owed. A layaway already
        // delivered no longer has the "paid" status, so a second delivery is refused here as well.
        if (current.status != paidStatus || !receivable || receivable->status != paidStatus
            || receivable->balanceCents != 0)
            throw StateError(QStringLiteral("Liquida el apartado antes de entregarlo"));
        LayawaysCompanion change;
        change.status = deliveredStatus;
        change.updatedAt = _context.clock.now();
        db.update(LayawaysTable(), change, QStringLiteral("id = ?"), {current.id});
        _auditLog.record(current.id, layawayEntity,
                         {.oldValue = current.status,
                          .newValue = deliveredStatus,
                          .userId = textOrNothing(userId),
                          .deviceId = textOrNothing(deviceId),
                          .reason = documentName(current.folio) + QStringLiteral(" entregado")});
    });
}

std::vector<StockNotRestored> LayawayRepository::cancel(const QString& deviceId, const Layaway& layaway,
                                                        const QString& reason, const QString& registerId,
                                                        const QString& userId)
{
    // A quick answer from the caller's copy, without a transaction. A copy that still looks open
    // proves nothing, so the same two questions are asked again on the stored row below.
    if (layaway.status == cancelledStatus)
        return {};
    if (layaway.status == deliveredStatus)
        throw StateError(QStringLiteral("Un apartado entregado ya no puede cancelarse"));
    SqlConnection& db = _database.connection();
    std::vector<StockNotRestored> notRestored;
    db.transaction([&] {
        const Layaway current = stored(layaway.id);
        // Leaves only the transaction's function; cancel then answers its empty list, and neither
        // stock nor cash moves twice.
        if (current.status == cancelledStatus)
            return;
        if (current.status == deliveredStatus)
            throw StateError(QStringLiteral("Un apartado entregado ya no puede cancelarse"));
        const QString stockReason = QStringLiteral("Cancelación apartado ") + current.folio;
        for (const LayawayItem& item : watchItems(current.id)) {
            const std::optional<Product> product
                = db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {item.productId});
            // Stops the whole cancellation, undoing the stock already returned for earlier items.
            if (!product)
                throw StateError(QStringLiteral("El producto ") + item.productNameSnapshot
                                 + QStringLiteral(" ya no existe."));
            // Goods that found no stock to return to do not stop the cancellation; they are
            // gathered for the caller.
            if (std::optional<StockNotRestored> left
                = _adjustStock(*product, deviceId, stockReason, userId, item.quantity))
                notRestored.push_back(*left);
        }
        // Without a receivable there is no payment to give back, and the layaway is still
        // cancelled. With one, a refused refund also undoes the stock returned above.
        if (const std::optional<Receivable> receivable = _receivables.findBySource(layawaySource, current.id)) {
            refundCash(current, receivable->id, reason, registerId, userId);
            _receivables.cancelWithoutRefund(*receivable, deviceId, cancellationReason(current.folio, reason), userId);
        }
        LayawaysCompanion change;
        change.status = cancelledStatus;
        change.updatedAt = _context.clock.now();
        db.update(LayawaysTable(), change, QStringLiteral("id = ?"), {current.id});
        _auditLog.record(current.id, layawayEntity,
                         {.oldValue = current.status,
                          .newValue = cancelledStatus,
                          .userId = textOrNothing(userId),
                          .deviceId = textOrNothing(deviceId),
                          .reason = reason});
    });
    return notRestored;
}

// Only payments of type "cash" count. With 1000 paid in cash and 500 by card, one refund of 1000
// is written.
void LayawayRepository::refundCash(const Layaway& layaway, const QString& receivableId, const QString& reason,
                                   const QString& registerId, const QString& userId)
{
    const qint64 cash = _receivables.paymentsTotal(receivableId, QStringLiteral("cash"));
    // Returns before the shift is checked, so a layaway with no cash paid can be cancelled without
    // an open one.
    if (cash <= 0)
        return;
    _cashRegisters.requireOpenForRefund(registerId);
    // One movement for all the cash taken, into the shift that cancels, whichever shifts took it.
    CashMovementsCompanion movement
        = CashMovementsCompanion::insert(newRowId(), registerId, QStringLiteral("refund"), cash, userId);
    movement.reason = cancellationReason(layaway.folio, reason);
    _database.connection().insert(CashMovementsTable(), movement);
}

// The client is joined whether archived or not. Layaways created at the same moment are ordered by
// rowid, the later one first.
std::vector<LayawayWithClient> LayawayRepository::watchAll()
{
    std::vector<LayawayWithClient> result;
    for (auto& [layaway, client] :
         selectJoined(_database.connection(), LayawaysTable(QStringLiteral("l")), ClientsTable(QStringLiteral("c")),
                      QStringLiteral(" FROM layaways l JOIN clients c ON c.id = l.client_id"
                                     " ORDER BY l.created_at DESC, l.rowid DESC")))
        result.push_back({std::move(layaway), std::move(client)});
    return result;
}

// Layaways that are paid, delivered or cancelled are left out by the layaway's own status; the
// receivable's status is not looked at.
std::vector<Receivable> LayawayRepository::watchOpenReceivables()
{
    return _database.connection().select<ReceivablesTable>(QStringLiteral(
        "SELECT r.* FROM layaways l JOIN receivables r ON r.source_type = 'layaway' AND r.source_id = l.id"
        " WHERE l.status = 'open'"));
}

std::vector<LayawayItem> LayawayRepository::watchItems(const QString& layawayId)
{
    return _database.connection().select<LayawayItemsTable>(
        QStringLiteral("SELECT * FROM layaway_items WHERE layaway_id = ? ORDER BY rowid"), {layawayId});
}

std::optional<Layaway> LayawayRepository::byId(const QString& id)
{
    return _database.connection().selectOne<LayawaysTable>(QStringLiteral("SELECT * FROM layaways WHERE id = ?"), {id});
}

// Used where a missing row must stop the work; within a transaction the throw also undoes what was
// written before it.
Layaway LayawayRepository::stored(const QString& id)
{
    std::optional<Layaway> found = byId(id);
    if (!found)
        throw StateError(QStringLiteral("El apartado ya no existe."));
    return std::move(*found);
}

} // namespace korvel
