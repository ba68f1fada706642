/*
 * Takes goods of a stored sale back and settles what that means for stock, money and the sale
 * itself. process() reads the sale again inside a transaction, then runs each requested line
 * through refundFor(), which decides quantity and refund, and restoreStock(). The rows it inserts
 * into sale_returns are the shared state: refundFor() sums them to learn what is left of a line,
 * and cancelWhenNothingLeft() reads them back at the end. cashToPayOut() must run between the two,
 * because it lowers the client's debt before the sale and its receivable may be cancelled. The
 * watch methods just read the stored rows.
 */
#include "repositories/returns_repository.h"

#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "database/sale_receipt_amounts_for.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/sale_line_allocation.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/audit_log_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/medicine_repository.h"
#include "repositories/receivables_repository.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

// Quantities are doubles, so sums drift. A line of 0.3 returned as 0.1 and then 0.2 leaves about
// -0.00000000000000006 instead of 0; anything this close to a limit counts as being on it.
constexpr double quantityTolerance = 0.000001;

/** "Devolución venta V000123: motivo", the reason of the refund and of the receivable's balance change. */
QString refundReason(const Sale& sale, const QString& reason)
{
    return QStringLiteral("Devolución venta ") + sale.folio + QStringLiteral(": ") + reason;
}

// An empty list also answers true, which is why cancelWhenNothingLeft() leaves early for a sale
// without items.
bool nothingLeft(const SaleReceiptAmounts& amounts)
{
    return std::all_of(amounts.lines.cbegin(), amounts.lines.cend(),
                       [](const SaleReceiptLine& line) { return line.quantity <= quantityTolerance; });
}

} // namespace

// Members are initialised in the order the class declares them: the owned pointers come before
// _medicines and _receivables, which may refer to what they hold. Moving the references up would
// dereference an unset pointer. Everything passed in is kept by reference and must outlive the
// repository.
ReturnsRepository::ReturnsRepository(const RepositoryContext& context, AuditLogRepository& auditLog,
                                     InventoryRepository& inventory, CashRegisterRepository& cashRegisters,
                                     MedicineRepository* medicines, ReceivablesRepository* receivables)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
    , _inventory(inventory)
    , _cashRegisters(cashRegisters)
    , _ownMedicines(medicines ? nullptr : std::make_unique<MedicineRepository>(context, inventory, auditLog))
    , _ownReceivables(receivables ? nullptr : std::make_unique<ReceivablesRepository>(context, auditLog))
    , _medicines(medicines ? *medicines : *_ownMedicines)
    , _receivables(receivables ? *receivables : *_ownReceivables)
{ }

// Defined here because the header just forward-declares MedicineRepository and
// ReceivablesRepository, and a unique_ptr needs the complete type to delete them.
ReturnsRepository::~ReturnsRepository() = default;

// sales and users are listed for the folio and the user's name that watchDetailsForRegister()
// joins in; a new join needs its table added here.
QSet<QString> ReturnsRepository::watchedTables()
{
    return {QStringLiteral("sale_returns"), QStringLiteral("sales"), QStringLiteral("users")};
}

// Process

ReturnOutcome ReturnsRepository::process(const ReturnRequest& request)
{
    if (request.lines.empty())
        return {};
    SqlConnection& db = _database.connection();
    return db.transaction([&] {
        // The request's sale is a snapshot that may be out of date, so the row is read again and
        // its status and totals decide from here on.
        const std::optional<Sale> sale
            = db.selectOne<SalesTable>(QStringLiteral("SELECT * FROM sales WHERE id = ?"), {request.sale.id});
        if (!sale || sale->status != u"completed")
            throw StateError(QStringLiteral("La venta ya no está disponible para devolución."));
        _cashRegisters.requireOpenForRefund(request.registerId);
        // The row order ties the lists together: charges[i] belongs to items[i], and refundFor()
        // uses an item's position as the index into the charges.
        const std::vector<SaleItem> items = db.select<SaleItemsTable>(
            QStringLiteral("SELECT * FROM sale_items WHERE sale_id = ? ORDER BY rowid"), {sale->id});
        std::vector<qint64> subtotals;
        subtotals.reserve(items.size());
        for (const SaleItem& item : items)
            subtotals.push_back(item.subtotalCents);
        // Refunds start from what each line was charged, after the sale's discount and its final
        // total, so a discounted line does not give back its full subtotal.
        const std::vector<qint64> charges
            = allocateSaleLineCharges(subtotals, sale->discountTotalCents, sale->totalCents);

        qint64 refunded = 0;
        ReturnOutcome outcome;
        for (const ReturnLine& line : request.lines) {
            // NaN is not caught here, since comparing it with 0 is false; it goes on to
            // refundFor(), which refuses it.
            if (line.quantity <= 0)
                continue;
            const LineRefund refund = refundFor(line, *sale, items, charges);
            // A tiny amount of goods sold by the piece can come back from the quantity rule as 0
            // pieces, and then no row is written.
            if (refund.quantity <= 0)
                continue;
            SaleReturnsCompanion row = SaleReturnsCompanion::insert(
                newRowId(), sale->id, line.item.id, line.item.productId, line.item.productNameSnapshot, refund.quantity,
                refund.refundCents, request.reason, request.registerId, request.userId);
            // Stored before the next line is looked at, so a request that names the same item
            // twice is held to the remainder. With 3 sold and two lines of 2, the second finds 1
            // left and is refused.
            db.insert(SaleReturnsTable(), row);
            if (std::optional<StockNotRestored> left = restoreStock(request, *sale, line.item, refund.quantity))
                outcome.notRestored.push_back(std::move(*left));
            refunded += refund.refundCents;
        }

        // For a credit sale this call also lowers the receivable, so it must run exactly once per
        // return.
        const qint64 cash = cashToPayOut(request, *sale, refunded);
        if (cash > 0) {
            _cashRegisters.addMovement({.registerId = request.registerId,
                                        .type = QStringLiteral("refund"),
                                        .amountCents = cash,
                                        .reason = refundReason(*sale, request.reason),
                                        .userId = request.userId,
                                        .deviceId = request.deviceId});
        }
        // Needs the rows inserted above, because it decides from the stored returns.
        cancelWhenNothingLeft(request, *sale, items);
        // The audit row keeps the returned value, not the cash. For 5000 returned with 3000 taken
        // off the debt it says 5000, while cashCents is 2000.
        _auditLog.record(sale->id, QStringLiteral("sale_return"),
                         {.newValue = QString::number(refunded),
                          .userId = request.userId,
                          .deviceId = request.deviceId,
                          .reason = request.reason});
        outcome.cashCents = cash;
        return outcome;
    });
}

// Checks one requested line against the stored sale and works out its quantity and refund. It
// writes nothing; process() stores the result.
ReturnsRepository::LineRefund ReturnsRepository::refundFor(const ReturnLine& line, const Sale& sale,
                                                           const std::vector<SaleItem>& items,
                                                           const std::vector<qint64>& charges)
{
    // The finite check has to come first: NaN compares false with any limit and would slip through
    // the availability check below.
    if (!std::isfinite(line.quantity) || line.item.saleId != sale.id)
        throw ArgumentError(QStringLiteral("La devolución contiene un renglón inválido."));
    const auto found
        = std::find_if(items.cbegin(), items.cend(), [&](const SaleItem& item) { return item.id == line.item.id; });
    if (found == items.cend())
        throw ArgumentError(QStringLiteral("La devolución contiene un renglón inexistente."));
    const SaleItem& item = *found;

    // Summed inside the transaction, so two screens cannot both take back the same remaining quantity.
    const std::vector<std::vector<SqlValue>> sums = _database.connection().rows(
        QStringLiteral("SELECT coalesce(sum(quantity_returned), 0), coalesce(sum(refund_cents), 0)"
                       " FROM sale_returns WHERE sale_item_id = ?"),
        {item.id});
    // An aggregate query without grouping gives one row even when nothing matches, and coalesce
    // turns the empty sums into 0, so front() is there for a line never returned.
    const double returnedBefore = sums.front()[0].toReal();
    const qint64 refundedBefore = sums.front()[1].toInteger();
    const double available = item.quantity - returnedBefore;
    // The tolerance lets the exact rest through. A line of 0.3 with 0.1 returned has
    // 0.19999999999999998 left, and a request for 0.2 must still pass.
    if (line.quantity > available + quantityTolerance)
        throw StateError(QStringLiteral("La cantidad a devolver supera la disponible."));
    const double quantity = returnedQuantity(item, line.quantity, available);

    const size_t index = size_t(found - items.cbegin());
    const qint64 charged = index < charges.size() ? charges[index] : 0;
    const qint64 left = std::max<qint64>(charged - refundedBefore, 0);
    // The last part takes all the money left instead of a rounded share, so the parts add up to
    // the charge. Three pieces charged 1000 give back 333, 333 and then 334.
    if (quantity >= available - quantityTolerance)
        return {quantity, left};
    // Rounding up can use the charge before the pieces run out, hence the clamp. Five pieces
    // charged 3 cents give 1, 1 and 1, and the fourth share of 1 is cut to 0.
    const qint64 share = item.quantity == 0 ? 0 : roundedCents(double(charged) * quantity / item.quantity);
    return {quantity, std::clamp<qint64>(share, 0, left)};
}

double ReturnsRepository::returnedQuantity(const SaleItem& item, double requested, double available)
{
    // A return takes back what a line sold, judged as the till judges a line: by the unit the catalog stores.
    // A product that left the catalog leaves nothing to say what unit it was sold in.
    const std::optional<SqlValue> unit
        = _database.connection().scalar(QStringLiteral("SELECT unit FROM products WHERE id = ?"), {item.productId});
    if (!unit)
        return requested;
    if (const std::optional<double> whole = SaleQuantityRule::wholeUnits(unit->toText(), requested))
        return *whole;
    // The rest of a line sold by weight before its product was sold by the piece only undoes that sale.
    if (requested >= available - quantityTolerance)
        return requested;
    throw EntryBoundError(SaleQuantityRule::fractionOfPieceMessage());
}

std::optional<StockNotRestored> ReturnsRepository::restoreStock(const ReturnRequest& request, const Sale& sale,
                                                                const SaleItem& item, double quantity)
{
    // The flag was stored at checkout. Goods that took nothing out of stock must not add to it,
    // even if inventory tracking has been switched on since.
    if (!sale.inventoryTracked)
        return std::nullopt;
    const std::optional<Product> product = _database.connection().selectOne<ProductsTable>(
        QStringLiteral("SELECT * FROM products WHERE id = ?"), {item.productId});
    if (!product || product->itemType != u"physical")
        return std::nullopt;
    const QString reason = QStringLiteral("Devolución venta ") + sale.folio;
    // A true answer means the goods went back to the lots this sale item was taken from; going on
    // to the general stock move would count them twice.
    if (_medicines.restoreSaleItem(product->id, item.id, quantity, reason))
        return std::nullopt;
    return _inventory.moveSellableStock(*product, reason, quantity,
                                        {.deviceId = request.deviceId,
                                         .userId = request.userId,
                                         .movementType = QStringLiteral("return"),
                                         .sourceType = QStringLiteral("sale_return"),
                                         .sourceId = sale.id,
                                         .sourceFolio = sale.folio,
                                         .unitSnapshot = product->unit,
                                         .costBeforeCents = product->costPriceCents,
                                         .costAfterCents = product->costPriceCents,
                                         .automatic = true});
}

qint64 ReturnsRepository::cashToPayOut(const ReturnRequest& request, const Sale& sale, qint64 refundedCents)
{
    if (sale.paymentType != u"credit")
        return refundedCents;
    // Goods a client has not paid for yet come off the debt; only what the client already paid beyond that
    // leaves the drawer. A credit sale without a receivable took no money in.
    const std::optional<Receivable> receivable = _receivables.findBySource(QStringLiteral("sale"), sale.id);
    if (!receivable)
        return 0;
    // Answers how much came off the debt. If 3000 of a 5000 return is taken off, the remaining
    // 2000 is paid from the drawer.
    const qint64 taken = _receivables.reduceBalanceForReturn(*receivable, refundedCents, request.deviceId,
                                                             refundReason(sale, request.reason), request.userId);
    return refundedCents - taken;
}

void ReturnsRepository::cancelWhenNothingLeft(const ReturnRequest& request, const Sale& sale,
                                              const std::vector<SaleItem>& items)
{
    if (items.empty())
        return;
    SqlConnection& db = _database.connection();
    const std::vector<SaleReturn> returns = db.select<SaleReturnsTable>(
        QStringLiteral("SELECT * FROM sale_returns WHERE sale_id = ? ORDER BY rowid"), {sale.id});
    const SaleReceiptAmounts amounts = saleReceiptAmountsFor(sale, QList<SaleItem>(items.cbegin(), items.cend()),
                                                             QList<SaleReturn>(returns.cbegin(), returns.cend()));
    if (!nothingLeft(amounts))
        return;

    SalesCompanion change;
    change.status = QStringLiteral("cancelled");
    change.cancelReason = QStringLiteral("Devolución total · ") + request.reason;
    db.update(SalesTable(), change, QStringLiteral("id = ?"), {sale.id});
    // The old value can be a literal because process() refuses a sale with any other status.
    _auditLog.record(sale.id, QStringLiteral("sale"),
                     {.fieldName = QStringLiteral("status"),
                      .oldValue = QStringLiteral("completed"),
                      .newValue = QStringLiteral("cancelled"),
                      .userId = request.userId,
                      .deviceId = request.deviceId,
                      .reason = QStringLiteral("Cancelación automática por devolución total · ") + request.reason});
    if (sale.paymentType != u"credit")
        return;
    // Nothing is owed for goods that all came back.
    if (const std::optional<Receivable> receivable = _receivables.findBySource(QStringLiteral("sale"), sale.id))
        _receivables.cancelWithoutRefund(*receivable, request.deviceId, refundReason(sale, request.reason),
                                         request.userId);
}

// Reads

std::vector<SaleReturn> ReturnsRepository::watchForSale(const QString& saleId)
{
    // Rows of one return can share a created_at, so rowid settles their order.
    return _database.connection().select<SaleReturnsTable>(
        QStringLiteral("SELECT * FROM sale_returns WHERE sale_id = ? ORDER BY created_at DESC, rowid DESC"), {saleId});
}

std::vector<RegisterReturnDetail> ReturnsRepository::watchDetailsForRegister(const QString& shiftId)
{
    std::vector<RegisterReturnDetail> details;
    std::optional<ColumnIndexes> columns;
    _database.connection().query(
        QStringLiteral("SELECT r.*, s.folio AS sale_folio, u.name AS user_name FROM sale_returns r"
                       " JOIN sales s ON s.id = r.sale_id JOIN users u ON u.id = r.user_id"
                       " WHERE r.register_id = ? ORDER BY r.created_at DESC, r.rowid DESC"),
        {shiftId}, [&](const SqlRow& row) {
            // Column positions are looked up on the first row and reused for the rest, as they are
            // the same for the whole result.
            if (!columns)
                columns = resolveColumns(row, SaleReturnsTable::declaration());
            // The two joined columns are read from the end, so new columns in sale_returns do not
            // shift them. If r.* had 10 columns, the folio would be at 10 and the name at 11; a
            // column selected after them would break this.
            const int count = row.columnCount();
            details.push_back(
                {SaleReturnsTable::mapRow(RowReader(row, *columns)), row.text(count - 2), row.text(count - 1)});
        });
    return details;
}

} // namespace korvel
