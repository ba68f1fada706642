/*
 * Validates, stores, finds and cancels sales. checkout() settles products and quantities, checks
 * the amounts and then, in one transaction, writes the sale with its lines, stock moves,
 * receivable and audit row. checkoutTicket() builds such a request from a stored ticket and calls
 * checkout() inside its own transaction, so a failure with the quote or the ticket undoes the sale
 * as well. cancel() combines the sale's lines with its earlier sale_returns rows, so that just the
 * rest goes back to stock and to the client. search() narrows by columns in SQL and matches free
 * text in a second pass.
 */
#include "repositories/sales_repository.h"

#include "core/catalog/decimal_text.h"
#include "core/catalog/product_display.h"
#include "core/catalog/without_accents.h"
#include "core/utils/row_id.h"
#include "database/audit_log_store.h"
#include "database/folio_counter.h"
#include "database/korvel_database.h"
#include "database/tables/cash_movements_table.h"
#include "database/tables/sale_returns_table.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/cash_rounding.h"
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_line_allocation.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "korvel_register_shared/sale_receipt_amounts.h"
#include "repositories/audit_log_repository.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/insufficient_inventory_exception.h"
#include "repositories/inventory_repository.h"
#include "repositories/medicine_repository.h"
#include "repositories/merge_chain.h"
#include "repositories/receivables_repository.h"
#include "repositories/without_accents_sql.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

// The codes a checkout accepts. A new code also needs a branch in salePaymentLabel(), which
// otherwise shows the raw code, and a decision in cashRefundForCancel() about what leaves the
// drawer.
const QSet<QString> paymentTypes = {QStringLiteral("cash"),  QStringLiteral("card"),   QStringLiteral("mixed"),
                                    QStringLiteral("other"), QStringLiteral("credit"), QStringLiteral("dollar")};

// Throws on every call, and the checks count on that: they go straight on to code that assumes the
// refused case is gone. The text is decoded as UTF-8 because the messages carry accents.
void refuse(const char* message)
{
    throw ArgumentError(QString::fromUtf8(message));
}

// Zero counts as not given, just like an absent value.
bool atLeastOne(const std::optional<qint64>& value)
{
    return value && *value >= 1;
}

bool isNegative(const std::optional<qint64>& value)
{
    return value && *value < 0;
}

/** The dollar amount, the dollars and the rate travel together: all three at least 1, or none. */
bool dollarPartsConsistent(const SalePaymentHandOver& payment)
{
    // Counts the parts that are present. Dollars and a rate without the peso value count 2 and are
    // refused. A dollar payment needs all 3, while other types, such as a mixed one, may carry all
    // or none.
    const int given = int(atLeastOne(payment.dollarCentsUsd)) + int(atLeastOne(payment.dollarAmountCents))
        + int(atLeastOne(payment.exchangeRateMillis));
    if (given != 0 && given != 3)
        return false;
    return payment.paymentType != u"dollar" || given == 3;
}

// Refuses a line whose quantity, price or discount cannot be stored. The order of the checks
// matters, as each one makes the arithmetic of the next meaningful.
void validateLine(const CartLine& line)
{
    // NaN is not less than or equal to 0, so the finite check has to stand beside the comparison.
    if (!std::isfinite(line.quantity) || line.quantity <= 0)
        refuse("La cantidad debe ser mayor que cero");
    EntryBounds::requireQuantity(line.quantity);
    // An amount too large for cents gives an empty answer here, before grossCents() is used below
    // on the same price and quantity.
    if (!EntryBounds::lineAmount(line.unitPrice(), line.quantity))
        throw ArgumentError(CheckedCents::tooLargeMessage());
    if (line.unitPrice() < 0 || line.discountCents < 0)
        refuse("El precio y el descuento no pueden ser negativos");
    // A discount equal to the gross amount passes: 2 pieces at 2500 accept up to 5000 and then
    // cost nothing.
    if (line.discountCents > line.grossCents())
        refuse("El descuento supera el importe del producto");
}

/**
 * The lines of @p request with the quantities a sale stores: a product sold by the piece sells whole pieces
 * (SaleQuantityRule), a near-whole amount as its whole number. A fraction of a piece, or an amount above 0 that
 * is none of one, is refused naming the product. Other quantities are left to validateLine.
 */
std::vector<CartLine> wholePieceLines(const std::vector<CartLine>& lines)
{
    std::vector<CartLine> held = lines;
    for (CartLine& line : held) {
        if (!std::isfinite(line.quantity) || line.quantity <= 0)
            continue;
        // An empty answer means a fraction of a piece, and 0 an amount too small to be one piece;
        // both are refused here.
        const std::optional<double> whole = SaleQuantityRule::wholeUnits(line.product.unit, line.quantity);
        if (!whole || *whole == 0)
            throw EntryBoundError(
                SaleQuantityRule::fractionOfPieceMessage(ProductDisplayName::displayName(line.product)));
        // Replaced before any amount is worked out, so the subtotal, the stored line and the stock
        // move share one quantity.
        line.quantity = *whole;
    }
    return held;
}

/**
 * The lines with each product replaced by the product it stands for now (MergeChain): a ticket, quote or
 * register older than a merge sells the kept product, at its cost and regular price. A price the line
 * already carries (a ticket's, a quote's, a phone's) is what the customer agreed to and stays.
 */
std::vector<CartLine> keptLines(SqlConnection& db, const std::vector<CartLine>& lines)
{
    // From here on the kept product's id is what insertSaleItem() stores and what
    // moveStockForLine() sells from.
    MergeChain chains(db);
    std::vector<CartLine> kept = lines;
    for (CartLine& line : kept)
        line.product = chains.kept(line.product);
    return kept;
}

/** Refuses a payment part that passes the largest amount that may be entered. */
void requireAcceptedPayment(const SalePaymentHandOver& payment)
{
    // The exchange rate is left out because it is a rate, not an amount of money.
    for (const std::optional<qint64>& part :
         {payment.cashAmountCents, payment.cardAmountCents, payment.otherAmountCents, payment.tenderedCents,
          payment.changeCents, payment.dollarAmountCents, payment.dollarCentsUsd})
        EntryBounds::requireAmount(part);
}

// Has to run before the parts are added up: card 12000 with cash -2000 would otherwise match a
// total of 10000.
bool anyPaymentNegative(const SalePaymentHandOver& payment)
{
    return isNegative(payment.cashAmountCents) || isNegative(payment.cardAmountCents)
        || isNegative(payment.otherAmountCents) || isNegative(payment.tenderedCents) || isNegative(payment.changeCents)
        || isNegative(payment.dollarAmountCents) || isNegative(payment.dollarCentsUsd)
        || isNegative(payment.exchangeRateMillis);
}

void validatePaymentSum(const SalePaymentHandOver& payment, qint64 total)
{
    // This asks whether a part is present, not whether it is above zero. A sale that gives no
    // parts at all passes, but one that gives just a cash part of 0 is held to it and fails unless
    // the total is 0.
    const bool anyGiven
        = payment.cashAmountCents || payment.cardAmountCents || payment.otherAmountCents || payment.dollarAmountCents;
    if (!anyGiven)
        return;
    // Parts sent by a peer may be huge: a sum that does not fit never matches the total.
    const qint64 parts[] = {payment.cashAmountCents.value_or(0), payment.cardAmountCents.value_or(0),
                            payment.otherAmountCents.value_or(0), payment.dollarAmountCents.value_or(0)};
    if (CheckedCents::sum(parts) != total)
        refuse("Los métodos de pago no suman el total de la venta.");
}

/**
 * What tendered less change must come to. A mixed payment hands back change only from its cash part and
 * counts its dollars at their peso value, so without a cash part it is 0; a dollar payment's excess
 * comes back as peso change.
 */
qint64 keptFromTendered(const SalePaymentHandOver& payment)
{
    // A cash part decides whatever the payment type is; the other cases apply when there is none.
    if (payment.cashAmountCents)
        return *payment.cashAmountCents;
    if (payment.paymentType == u"mixed")
        return 0;
    return payment.dollarAmountCents.value_or(0);
}

// Checks the cash handed over against the change. For a cash part of 8550 with 10000 tendered, the
// change must be 1450. Without both figures there is nothing to compare.
void validateTendered(const SalePaymentHandOver& payment)
{
    if (!payment.tenderedCents || !payment.changeCents)
        return;
    // Negative amounts were refused earlier in _validateCheckout(), so this subtraction of two
    // non-negative numbers cannot overflow.
    if (*payment.tenderedCents - *payment.changeCents != keptFromTendered(payment))
        refuse("El importe recibido y el cambio no coinciden.");
}

// A remainder up to this size counts as nothing left, so rounding noise from earlier partial
// returns does not create stock moves or return rows in cancel().
constexpr double quantityTolerance = 0.000001;
// The number of newest sales a search looks at, not the number of matches it promises.
constexpr int searchLimit = 500;
constexpr int recentLimit = 50;

/** A JSON array of texts, bound as one value and read back with json_each. */
QString jsonTextArray(const std::vector<QString>& values)
{
    // With one bound value the SQL text stays the same for 1 id or 500, instead of needing a
    // placeholder for each.
    QJsonArray array;
    for (const QString& value : values)
        array.append(value);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Keeps the first appearance of each value, so A, B, A becomes A, B.
std::vector<QString> distinctInOrder(const std::vector<QString>& values)
{
    std::vector<QString> result;
    QSet<QString> seen;
    for (const QString& value : values) {
        if (!seen.contains(value)) {
            seen.insert(value);
            result.push_back(value);
        }
    }
    return result;
}

/** A stock move that the sale @p saleId makes for @p product, at the product's unit and cost. */
StockMoveOptions saleStockMove(const QString& deviceId, const QString& movementType, const Product& product,
                               const QString& folio, const QString& saleId, const QString& userId,
                               bool allowNegative = false)
{
    // Cost before and after are the same because a sale or its cancellation moves goods without
    // changing their cost. Both kinds point at the same sale, and movementType tells them apart.
    // Negative stock must be asked for, which the cancellation does not do.
    return {.deviceId = deviceId,
            .userId = userId,
            .movementType = movementType,
            .sourceType = QStringLiteral("sale"),
            .sourceId = saleId,
            .sourceFolio = folio,
            .unitSnapshot = product.unit,
            .costBeforeCents = product.costPriceCents,
            .costAfterCents = product.costPriceCents,
            .automatic = true,
            .allowNegative = allowNegative};
}

/** "Cancelación venta V000123: motivo", the reason of the refund, the receivable and the audit row. */
QString cancellationReason(const Sale& sale, const QString& reason)
{
    return QStringLiteral("Cancelación venta ") + sale.folio + QStringLiteral(": ") + reason;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list. The
// owned pointers must therefore be declared before _medicines and _receivables, which may refer to
// the objects they hold. Repositories passed in stay the caller's.
SalesRepository::SalesRepository(const RepositoryContext& context, AuditLogRepository& auditLog,
                                 InventoryRepository& inventory, BusinessProfileRepository& businessProfile,
                                 CashRegisterRepository& cashRegisters, MedicineRepository* medicines,
                                 ReceivablesRepository* receivables)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
    , _inventory(inventory)
    , _businessProfile(businessProfile)
    , _cashRegisters(cashRegisters)
    , _ownMedicines(medicines ? nullptr : std::make_unique<MedicineRepository>(context, inventory, auditLog))
    , _ownReceivables(receivables ? nullptr : std::make_unique<ReceivablesRepository>(context, auditLog))
    , _medicines(medicines ? *medicines : *_ownMedicines)
    , _receivables(receivables ? *receivables : *_ownReceivables)
{ }

// Defined here, where the headers of the repositories that the owned pointers may delete are
// included.
SalesRepository::~SalesRepository() = default;

QSet<QString> SalesRepository::watchedTables()
{
    return {QStringLiteral("sales"), QStringLiteral("sale_items")};
}

// Checkout

SalesRepository::ValidatedCheckout SalesRepository::_validateCheckout(const CheckoutRequest& request) const
{
    // The first of a fixed chain of checks: the lines are validated before they are summed,
    // negative payments are refused before the parts are added, and the parts are compared with
    // the final total. Nothing is written, so a refusal here leaves no trace.
    if (!paymentTypes.contains(request.paymentType))
        refuse("Método de pago inválido");
    if (!dollarPartsConsistent(request))
        refuse("El pago en dólares requiere monto en USD, su equivalente en pesos y el tipo de cambio usado — los "
               "tres juntos.");
    if (request.lines.empty())
        refuse("El carrito está vacío");
    for (const CartLine& line : request.lines)
        validateLine(line);

    ValidatedCheckout amounts;
    for (const CartLine& line : request.lines) {
        // Each line fits by now, but their sum might not, hence the checked addition. The tax is
        // just recorded: it is already part of the price, and the total below is built without
        // adding it.
        amounts.subtotalCents = CheckedCents::addOrThrow(amounts.subtotalCents, line.subtotalCents());
        amounts.taxTotalCents += line.embeddedTaxCents();
    }
    const qint64 discount = request.discountTotalCents;
    // A discount as large as the subtotal is accepted and gives a total of 0.
    if (discount < 0 || discount > amounts.subtotalCents)
        refuse("El descuento total es inválido");
    if (anyPaymentNegative(request))
        refuse("Los importes de pago no pueden ser negativos");
    // Blank text counts as no client. checkout() relies on this check when it dereferences
    // clientId to create the receivable.
    if (request.paymentType == u"credit" && request.clientId.value_or(QString()).trimmed().isEmpty())
        refuse("Selecciona un cliente para vender a crédito");

    // Without rounding the total is the plain difference: 10000 less 750 gives 9250. An override,
    // when given, replaces either result.
    amounts.totalCents = request.autoRounding
        ? payableTotalCents(amounts.subtotalCents, discount, *request.autoRounding)
        : amounts.subtotalCents - discount;
    if (request.totalOverrideCents)
        amounts.totalCents = *request.totalOverrideCents;
    if (amounts.totalCents < 0)
        refuse("El total congelado no corresponde a la venta.");
    if (request.totalOverrideCents) {
        // A frozen total is accepted when it equals either the plain difference or that difference
        // rounded for cash. For lines worth 10030 without a discount, that means 10030 or
        // roundCashTotalCents(10030); any other figure does not belong to these lines.
        const qint64 raw = std::clamp(amounts.subtotalCents - discount, qint64(0), amounts.subtotalCents);
        if (*request.totalOverrideCents != raw && *request.totalOverrideCents != roundCashTotalCents(raw))
            refuse("El total congelado no corresponde a la venta.");
    }
    // Compared with the final total, after rounding or override, since that is what the customer
    // pays.
    validatePaymentSum(request, amounts.totalCents);
    validateTendered(request);
    requireAcceptedPayment(request);
    return amounts;
}

bool SalesRepository::_shouldTrackInventory()
{
    return _businessProfile.isInventoryModuleActive();
}

std::optional<QString> SalesRepository::pendingShiftTransition(const QString& registerId)
{
    // Finds the newest pending transition in which this register is the incoming one. insertSale()
    // stores its id, so sales made during a handover can be told apart; usually there is none and
    // the column stays empty.
    const std::optional<SqlValue> id = _database.connection().scalar(
        QStringLiteral("SELECT id FROM shift_transitions WHERE incoming_register_id = ? AND status = 'pending'"
                       " ORDER BY started_at DESC LIMIT 1"),
        {registerId});
    if (!id)
        return std::nullopt;
    return id->toText();
}

void SalesRepository::insertSale(const CheckoutRequest& request, const QString& saleId, const QString& folio,
                                 const std::optional<QString>& shiftTransitionId, const ValidatedCheckout& amounts,
                                 bool inventoryTracked)
{
    SalesCompanion row;
    row.id = saleId;
    row.folio = folio;
    row.registerId = request.registerId;
    row.userId = request.userId;
    row.deviceId = request.deviceId;
    row.clientId = request.clientId;
    row.subtotalCents = amounts.subtotalCents;
    row.taxTotalCents = amounts.taxTotalCents;
    row.discountTotalCents = request.discountTotalCents;
    row.totalCents = amounts.totalCents;
    row.paymentType = request.paymentType;
    row.cashAmountCents = request.cashAmountCents;
    row.cardAmountCents = request.cardAmountCents;
    row.otherAmountCents = request.otherAmountCents;
    row.otherLabel = request.otherLabel;
    row.dollarAmountCents = request.dollarAmountCents;
    row.dollarCentsUsd = request.dollarCentsUsd;
    row.exchangeRateMillis = request.exchangeRateMillis;
    row.tenderedCents = request.tenderedCents;
    row.changeCents = request.changeCents;
    row.shiftTransitionId = shiftTransitionId;
    // Stored with the sale because later returns and cancellations go by it: they put goods back
    // only if this sale took them out, whatever the setting is by then.
    row.inventoryTracked = inventoryTracked;
    // A request may bring its own time; otherwise the repository's clock gives it.
    row.createdAt = request.createdAt.value_or(_context.clock.now());
    _database.connection().insert(SalesTable(), row);
}

QString SalesRepository::insertSaleItem(const CartLine& line, const QString& saleId, qint64 chargedCents)
{
    // The id is answered to the caller because the medicine lots consumed by this line are
    // recorded under it, which lets a return or cancellation find them again.
    const QString id = newRowId();
    SaleItemsCompanion row;
    row.id = id;
    row.saleId = saleId;
    row.productId = line.product.id;
    // A copy of the name as it is now, so renaming the product later does not change old sales.
    row.productNameSnapshot = ProductDisplayName::displayName(line.product);
    row.quantity = line.quantity;
    row.unitPriceCents = line.unitPrice();
    row.discountCents = line.discountCents;
    row.subtotalCents = line.subtotalCents();
    // subtotalCents is the line on its own, while this is its share of the sale's final total.
    row.chargedSubtotalCents = chargedCents;
    row.costPriceCentsSnapshot = line.product.costPriceCents;
    // Kept beside the price charged. A line that carries an agreed price of 4500 for a product
    // selling at 5000 stores 4500 as the unit price and 5000 here.
    row.regularUnitPriceCents = line.product.salePriceCents;
    row.adjustmentLabel = line.adjustment;
    _database.connection().insert(SaleItemsTable(), row);
    return id;
}

void SalesRepository::moveStockForLine(const CheckoutRequest& request, const CartLine& line, const QString& saleItemId,
                                       const QString& saleId, const QString& folio)
{
    const QString reason = QStringLiteral("Venta ") + folio;
    // Lot-controlled medicines leave first expiry first, whatever negative stock allows.
    if (_medicines.consumeForSale(line.product, line.quantity, saleItemId, reason))
        return;
    // From here the product is known to be no medicine: nothing in this transaction registers one. A line of
    // a merged duplicate (a ticket kept from before the merge, an offline register's older catalogue) sells
    // from where the merge sent the duplicate's stock, which the move finds and still asks whether it is a
    // medicine. The move reads the stock once and refuses a shortage by the name of the product holding it.
    StockMoveOptions options = saleStockMove(request.deviceId, QStringLiteral("sale"), line.product, folio, saleId,
                                             request.userId, request.allowNegativeInventory);
    options.allowMedicine = true;
    options.shortageOf = line.product;
    // The sign gives the direction: selling 3 moves -3, while returns and cancellations pass a
    // positive quantity.
    _inventory.moveSellableStock(line.product, reason, -line.quantity, options);
}

// Turns a request into a stored sale and answers it as stored. Products, quantities and amounts
// are settled first; the transaction then writes with figures that no longer change.
Sale SalesRepository::checkout(const CheckoutRequest& sent)
{
    CheckoutRequest request = sent;
    // The merge is resolved first, so the rule on whole pieces uses the unit of the product
    // actually sold, not that of the duplicate it replaced.
    request.lines = wholePieceLines(keptLines(_database.connection(), sent.lines));
    const ValidatedCheckout amounts = _validateCheckout(request);
    std::vector<qint64> subtotals;
    subtotals.reserve(request.lines.size());
    for (const CartLine& line : request.lines)
        subtotals.push_back(line.subtotalCents());
    // One charge per line in the order of request.lines; the loop below pairs them by index.
    const std::vector<qint64> charges
        = allocateSaleLineCharges(subtotals, request.discountTotalCents, amounts.totalCents);
    // A caller may fix the id beforehand; otherwise a new one is made here, ahead of the rows that
    // share it.
    const QString saleId = request.idOverride.value_or(newRowId());
    // Read once, so the flag stored on the sale and the decision to move stock cannot differ.
    const bool tracked = _shouldTrackInventory();

    SqlConnection& db = _database.connection();
    db.transaction([&] {
        // A sale stores a reason for each line's stock move and one for itself: their index rows go in
        // together (with those of the ticket or the replay around it, when there is one).
        AuditReasonBatch reasons(db);
        const std::optional<QString> transitionId = pendingShiftTransition(request.registerId);
        // A folio brought by the request leaves the counter alone. Otherwise the number is claimed
        // inside the transaction, so a sale that fails gives it back.
        const QString folio = request.folioOverride ? *request.folioOverride
                                                    : FolioCounter(db).claim(FolioSeries::Sale, request.deviceId);
        // The sale row goes in first because the lines, the stock moves and the receivable all
        // refer to its id.
        insertSale(request, saleId, folio, transitionId, amounts, tracked);
        for (size_t i = 0; i < request.lines.size(); ++i) {
            const CartLine& line = request.lines[i];
            const QString itemId = insertSaleItem(line, saleId, charges[i]);
            // Products that are not physical, such as services, are sold without touching stock.
            if (tracked && line.product.itemType == u"physical")
                moveStockForLine(request, line, itemId, saleId, folio);
        }
        if (request.paymentType == u"credit") {
            // The full total becomes the client's debt. The client id is present, as
            // _validateCheckout() refused a credit sale without one.
            _receivables.createForSource({.amountCents = amounts.totalCents,
                                          .clientId = *request.clientId,
                                          .description = QStringLiteral("Venta a crédito ") + folio,
                                          .deviceId = request.deviceId,
                                          .sourceId = saleId,
                                          .sourceType = QStringLiteral("sale"),
                                          .userId = request.userId});
        }
        _auditLog.record(saleId, QStringLiteral("sale"),
                         {.newValue = QString::number(amounts.totalCents),
                          .userId = request.userId,
                          .deviceId = request.deviceId,
                          .reason = QStringLiteral("Venta ") + folio});
        // Comes last, after the stock moves and the audit row whose reasons it writes.
        reasons.write();
    });
    // Read back so the caller gets the row as the database holds it, with any column defaults
    // filled in.
    return *watchOne(saleId);
}

// Ticket checkout

Sale SalesRepository::checkoutTicket(const CheckoutTicketRequest& request)
{
    SqlConnection& db = _database.connection();
    // One transaction around the whole ticket: if the quote can no longer be converted or the
    // removal fails, the sale that checkout() has just stored goes too.
    return db.transaction([&] {
        // The index rows of the sale and of the ticket's removal go in together.
        AuditReasonBatch reasons(db);
        // Read inside the transaction, so a second attempt at the same ticket finds it gone and is
        // refused.
        const std::optional<Ticket> ticket
            = db.selectOne<TicketsTable>(QStringLiteral("SELECT * FROM tickets WHERE id = ?"), {request.ticketId});
        if (!ticket)
            throw StateError(QStringLiteral("El ticket ya no existe."));
        // The ticket's order becomes the order of the sale's lines.
        const std::vector<TicketItem> items = db.select<TicketItemsTable>(
            QStringLiteral("SELECT * FROM ticket_items WHERE ticket_id = ? ORDER BY created_at, rowid"),
            {request.ticketId});
        if (items.empty())
            refuse("El ticket está vacío");

        CheckoutRequest sale;
        sale.setPayment(request);
        sale.registerId = request.registerId;
        sale.deviceId = request.deviceId;
        sale.userId = request.userId;
        sale.discountTotalCents = request.discountTotalCents;
        sale.autoRounding = request.autoRounding;
        // The client comes from the ticket, not from the request, so a credit ticket without a
        // client is refused in checkout().
        sale.clientId = ticket->clientId;
        // A frozen total goes in as an override, and _validateCheckout() still compares it with
        // the ticket's lines.
        sale.totalOverrideCents = ticket->frozenTotalCents;
        sale.lines.reserve(items.size());
        for (const TicketItem& item : items) {
            // Cost and regular price come from the catalog as it is now, while the quantity,
            // discount and agreed unit price come from the ticket.
            std::optional<Product> product
                = db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {item.productId});
            if (!product)
                throw StateError(QStringLiteral("El producto ") + item.productNameSnapshot
                                 + QStringLiteral(" ya no existe."));
            // These values are matched by position, so they must follow the order of CartLine's
            // members.
            sale.lines.push_back(
                {std::move(*product), item.quantity, item.discountCents, item.note, item.unitPriceCents});
        }

        const Sale stored = checkout(sale);
        if (ticket->sourceQuoteId)
            convertQuote(*ticket->sourceQuoteId, stored, request);
        // Removing the ticket in the same transaction as the sale keeps it from being charged
        // twice.
        db.execute(QStringLiteral("DELETE FROM tickets WHERE id = ?"), {ticket->id});
        reasons.write();
        return stored;
    });
}

void SalesRepository::convertQuote(const QString& quoteId, const Sale& sale, const CheckoutTicketRequest& request)
{
    SqlConnection& db = _database.connection();
    // The condition on the status checks and changes in one statement: a quote that was already
    // converted, or no longer exists, matches no row.
    db.execute(QStringLiteral("UPDATE quotes SET status = 'converted', converted_sale_id = ?"
                              " WHERE id = ? AND status = 'open'"),
               {sale.id, quoteId});
    // Must be asked right after the update, before another statement changes the count. The
    // exception also undoes the sale stored a moment ago.
    if (db.changes() != 1)
        throw StateError(QStringLiteral("La cotización ya no está disponible para cobrar."));
    _auditLog.record(quoteId, QStringLiteral("quote"),
                     {.fieldName = QStringLiteral("status"),
                      .oldValue = QStringLiteral("open"),
                      .newValue = QStringLiteral("converted"),
                      .userId = request.userId,
                      .deviceId = request.deviceId,
                      .reason = QStringLiteral("Cotización convertida en venta ") + sale.folio});
}

// Reads

std::optional<Sale> SalesRepository::watchLatest(const QString& deviceId)
{
    // Cancelled sales are passed over, so after a cancellation the answer is the completed sale
    // before it.
    return _database.connection().selectOne<SalesTable>(
        QStringLiteral("SELECT * FROM sales WHERE device_id = ? AND status = 'completed'"
                       " ORDER BY created_at DESC, rowid DESC LIMIT 1"),
        {deviceId});
}

std::optional<Sale> SalesRepository::watchOne(const QString& saleId)
{
    return _database.connection().selectOne<SalesTable>(QStringLiteral("SELECT * FROM sales WHERE id = ?"), {saleId});
}

std::vector<SaleItem> SalesRepository::watchItems(const QString& saleId)
{
    // Insertion order, which is the order of the lines at checkout; cancel() also relies on it to
    // pair lines by index.
    return _database.connection().select<SaleItemsTable>(
        QStringLiteral("SELECT * FROM sale_items WHERE sale_id = ? ORDER BY rowid"), {saleId});
}

std::vector<Sale> SalesRepository::watchRecent()
{
    // Covers every device and status, unlike watchLatest().
    return _database.connection().select<SalesTable>(
        QStringLiteral("SELECT * FROM sales ORDER BY created_at DESC, rowid DESC LIMIT ?"), {recentLimit});
}

// Search

QSet<QString> SalesRepository::searchTables()
{
    return {QStringLiteral("sales")};
}

std::vector<Sale> SalesRepository::search(const SalesSearch& filters)
{
    // A condition that is always true lets each filter simply append its AND. The values must be
    // pushed in the same order as their question marks.
    QString conditions = QStringLiteral(" WHERE 1 = 1");
    SqlArgs args;
    if (filters.paymentType) {
        conditions += QStringLiteral(" AND payment_type = ?");
        args.push_back(*filters.paymentType);
    }
    if (filters.deviceId) {
        conditions += QStringLiteral(" AND device_id = ?");
        args.push_back(*filters.deviceId);
    }
    if (filters.deviceIds) {
        const std::vector<QString> devices = distinctInOrder(*filters.deviceIds);
        // An empty list means no device at all and finds nothing, whereas an absent list means no
        // restriction.
        if (devices.empty())
            return {};
        // Device ids partly come from other registers on the network: one bound JSON value, never SQL text.
        conditions += QStringLiteral(" AND device_id IN (SELECT value FROM json_each(?))");
        args.push_back(jsonTextArray(devices));
    }
    if (filters.date) {
        // Just the day of the filter counts; its time of day is dropped.
        const QDateTime start = filters.date->date().startOfDay();
        conditions += QStringLiteral(" AND created_at >= ? AND created_at < ?");
        args.push_back(start);
        args.push_back(start.addSecs(86'400));
    }
    // The limit comes before the text: a search looks among the newest sales only.
    const QString order = QStringLiteral(" ORDER BY created_at DESC, rowid DESC LIMIT ?");
    // Pushed after the filters' values because the LIMIT mark is the last one in the statement.
    args.push_back(searchLimit);
    SqlConnection& db = _database.connection();
    const QString text = filters.query.trimmed();
    if (text.isEmpty())
        return db.select<SalesTable>(QStringLiteral("SELECT * FROM sales") + conditions + order, args);

    // With a text, the candidates are matched on three columns first; only the kept sales are read whole.
    std::vector<SaleCandidate> candidates;
    db.query(QStringLiteral("SELECT id, folio, user_id FROM sales") + conditions + order, args, [&](const SqlRow& row) {
        candidates.push_back({row.text(0), row.text(1), row.text(2)});
    });
    const std::vector<QString> kept = matchingText(candidates, text);
    if (kept.empty())
        return {};
    // Ordered again, since selecting by a set of ids does not keep the order the candidates came
    // in.
    return db.select<SalesTable>(QStringLiteral("SELECT * FROM sales WHERE id IN (SELECT value FROM json_each(?))"
                                                " ORDER BY created_at DESC, rowid DESC"),
                                 {jsonTextArray(kept)});
}

std::vector<QString> SalesRepository::matchingText(const std::vector<SaleCandidate>& candidates, const QString& text)
{
    SqlConnection& db = _database.connection();
    // Names are compared without accents: "azucar" finds "Azúcar", "Jose" finds "José".
    defineWithoutAccents(db);
    // The typed text loses its accents too, so both sides are compared in the same form and "José"
    // also finds "Jose".
    const QString pattern = u'%' + withoutAccents(text) + u'%';
    QSet<QString> users;
    db.query(QStringLiteral("SELECT id FROM users WHERE unaccented(name) LIKE ?"), {pattern},
             [&](const SqlRow& row) { users.insert(row.text(0)); });
    std::vector<QString> ids;
    ids.reserve(candidates.size());
    for (const SaleCandidate& candidate : candidates)
        ids.push_back(candidate.id);
    QSet<QString> byProduct;
    // Limited to the candidates' ids, so product names are compared for at most searchLimit sales
    // instead of the whole history.
    db.query(QStringLiteral("SELECT DISTINCT sale_id FROM sale_items WHERE sale_id IN (SELECT value FROM json_each(?))"
                            " AND unaccented(product_name_snapshot) LIKE ?"),
             {jsonTextArray(ids), pattern}, [&](const SqlRow& row) { byProduct.insert(row.text(0)); });
    const QString lower = text.toLower();
    std::vector<QString> kept;
    // One match is enough: folio, seller or a product name. The folio is compared in lower case,
    // so "v0001" finds V000123. The candidates' order is kept.
    for (const SaleCandidate& candidate : candidates) {
        if (candidate.folio.toLower().contains(lower) || users.contains(candidate.userId)
            || byProduct.contains(candidate.id))
            kept.push_back(candidate.id);
    }
    return kept;
}

// Cancellation

void SalesRepository::recordReprint(const Sale& sale)
{
    _auditLog.recordByActing(sale.id, QStringLiteral("sale"),
                             {.reason = QStringLiteral("Reimpresión de ticket · folio ") + sale.folio});
}

// Undoes what is left of a sale in one transaction: the remaining goods go back, the rest of each
// line's charge is stored as a return, the cash due leaves the drawer and the sale is marked
// cancelled. Earlier partial returns are subtracted throughout, so nothing is given back twice.
std::vector<StockNotRestored> SalesRepository::cancel(const CancelSaleRequest& request)
{
    SqlConnection& db = _database.connection();
    std::vector<StockNotRestored> notRestored;
    db.transaction([&] {
        // The request's copy may be out of date, so the stored row decides.
        const std::optional<Sale> sale = watchOne(request.sale.id);
        if (!sale)
            throw StateError(QStringLiteral("La venta ya no existe."));
        // A repeated cancellation ends quietly with an empty list; no goods or money move a second
        // time.
        if (sale->status == u"cancelled")
            return;
        _cashRegisters.requireOpenForRefund(request.registerId);
        const std::vector<SaleItem> items = watchItems(sale->id);
        // Totals per sale line, as one line may have been returned in several parts. A line
        // without returns reads as 0 from both.
        QHash<QString, double> returnedQuantity;
        QHash<QString, qint64> refunded;
        db.query(QStringLiteral("SELECT sale_item_id, quantity_returned, refund_cents FROM sale_returns"
                                " WHERE sale_id = ?"),
                 {sale->id}, [&](const SqlRow& row) {
                     returnedQuantity[row.text(0)] += row.real(1);
                     refunded[row.text(0)] += row.integer(2);
                 });

        // These lists run parallel to items, and the receipt calculation and the loop after it
        // pair them by index.
        std::vector<qint64> subtotals, refundedCents;
        std::vector<double> returned, quantities;
        for (const SaleItem& item : items) {
            subtotals.push_back(item.subtotalCents);
            refundedCents.push_back(refunded.value(item.id));
            returned.push_back(returnedQuantity.value(item.id));
            quantities.push_back(item.quantity);
            // With 5 sold and 2 already returned, 3 go back to stock.
            const double remaining = item.quantity - returnedQuantity.value(item.id);
            if (sale->inventoryTracked && remaining > quantityTolerance)
                if (std::optional<StockNotRestored> left = restoreStockForCancel(request, *sale, item, remaining))
                    notRestored.push_back(*left);
        }
        // Uses the returns read above, before this cancellation adds its own rows, so
        // amounts.refundedCents covers earlier returns alone.
        const SaleReceiptAmounts amounts = calculateSaleReceiptAmounts(
            sale->discountTotalCents, subtotals, refundedCents, returned, quantities, sale->totalCents);
        for (size_t i = 0; i < items.size(); ++i) {
            const SaleReceiptLine& line = amounts.lines[qsizetype(i)];
            // Lines that came back in full, or that have no charge left, get no return row. Their
            // stock was already dealt with in the loop above.
            if (line.quantity <= quantityTolerance || line.chargedCents <= 0)
                continue;
            db.insert(SaleReturnsTable(),
                      SaleReturnsCompanion::insert(newRowId(), sale->id, items[i].id, items[i].productId,
                                                   items[i].productNameSnapshot, line.quantity, line.chargedCents,
                                                   QStringLiteral("Cancelación total · ") + request.reason,
                                                   request.registerId, request.userId));
        }

        // For a credit sale this also cancels the receivable, so it must run even when no cash is
        // due.
        const qint64 refund = cashRefundForCancel(request, *sale, amounts.refundedCents);
        // The result can be negative: a mixed sale with 3000 in cash and 5000 already returned
        // gives -2000, and nothing leaves the drawer.
        if (refund > 0) {
            CashMovementsCompanion movement = CashMovementsCompanion::insert(
                newRowId(), request.registerId, QStringLiteral("refund"), refund, request.userId);
            movement.reason = cancellationReason(*sale, request.reason);
            db.insert(CashMovementsTable(), movement);
        }

        SalesCompanion change;
        change.status = QStringLiteral("cancelled");
        change.cancelReason = request.reason;
        db.update(SalesTable(), change, QStringLiteral("id = ?"), {sale->id});
        _auditLog.record(sale->id, QStringLiteral("sale"),
                         {.fieldName = QStringLiteral("status"),
                          .oldValue = QStringLiteral("completed"),
                          .newValue = QStringLiteral("cancelled"),
                          .userId = request.userId,
                          .deviceId = request.deviceId,
                          .reason = cancellationReason(*sale, request.reason)});
    });
    return notRestored;
}

// Puts one line's remaining goods back, medicine lots first and the sellable stock otherwise. An
// empty answer covers goods fully restored as well as lines with no stock to restore. The caller
// has already checked that the sale tracked inventory.
std::optional<StockNotRestored> SalesRepository::restoreStockForCancel(const CancelSaleRequest& request,
                                                                       const Sale& sale, const SaleItem& item,
                                                                       double remaining)
{
    const std::optional<Product> product = _database.connection().selectOne<ProductsTable>(
        QStringLiteral("SELECT * FROM products WHERE id = ?"), {item.productId});
    if (!product || product->itemType != u"physical")
        return std::nullopt;
    const QString reason = QStringLiteral("Cancelación de venta ") + sale.folio;
    if (_medicines.restoreSaleItem(product->id, item.id, remaining, reason))
        return std::nullopt;
    // Only a shortage is reworded; other errors pass through unchanged. It is thrown again, so the
    // whole cancellation is rolled back.
    try {
        return _inventory.moveSellableStock(*product, reason, remaining,
                                            saleStockMove(request.deviceId, QStringLiteral("sale_cancellation"),
                                                          *product, sale.folio, sale.id, request.userId));
    } catch (const InsufficientInventoryException& error) {
        // A sale of several lines says which product's stock stops it.
        throw InsufficientInventoryException(QStringLiteral("«") + item.productNameSnapshot + QStringLiteral("»: ")
                                             + error.message());
    }
}

// Works out how much cash must still leave the drawer, given the value that earlier returns gave
// back. The caller treats 0 or less as nothing to pay.
qint64 SalesRepository::cashRefundForCancel(const CancelSaleRequest& request, const Sale& sale, qint64 returnedCents)
{
    // Without a stored cash part the whole total was cash. For 10000 paid and 2500 returned
    // earlier, 7500 is left.
    if (sale.paymentType == u"cash")
        return sale.cashAmountCents.value_or(sale.totalCents) - returnedCents;
    // Just the cash part can come back: of a 10000 sale with 4000 in cash and 1000 returned, 3000
    // is paid out.
    if (sale.paymentType == u"mixed")
        return sale.cashAmountCents.value_or(0) - returnedCents;
    if (sale.paymentType != u"credit")
        return 0; // card, other and dollar payments never go back through the drawer
    const std::optional<Receivable> receivable = _receivables.findBySource(QStringLiteral("sale"), sale.id);
    if (!receivable)
        return 0;
    // Take a debt of 10000 with 4000 paid in cash and a return worth 7000: 6000 came off the
    // balance, leaving 0, and 1000 was paid out. Here 10000 - 0 - 4000 gives the 6000, 7000 - 6000
    // the 1000, and 4000 - 1000 leaves 3000 to pay.
    const qint64 cashPaid = _receivables.paymentsTotal(receivable->id, QStringLiteral("cash"));
    // Returns of a credit sale first lowered the debt; only the rest of their value left the drawer.
    const qint64 takenOffBalance = std::max<qint64>(
        receivable->originalCents - receivable->balanceCents - _receivables.paymentsTotal(receivable->id), 0);
    const qint64 cashAlreadyReturned = std::max<qint64>(returnedCents - takenOffBalance, 0);
    // Comes after the balance and payments have been read, since those figures describe the debt
    // before it is cancelled. The cash itself is left to cancel(), which records the movement.
    _receivables.cancelWithoutRefund(*receivable, request.deviceId, cancellationReason(sale, request.reason),
                                     request.userId);
    return cashPaid - cashAlreadyReturned;
}

} // namespace korvel
