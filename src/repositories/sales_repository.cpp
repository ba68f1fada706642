#include "repositories/sales_repository.h"

#include "core/catalog/decimal_text.h"
#include "core/catalog/product_display.h"
#include "database/folio_counter.h"
#include "database/korvel_database.h"
#include "korvel_core_sql/korvel_error.h"
#include "korvel_register_shared/cash_rounding.h"
#include "korvel_register_shared/sale_line_allocation.h"
#include "repositories/audit_log_repository.h"
#include "repositories/business_profile_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/medicine_repository.h"
#include "repositories/receivables_repository.h"

#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

const QSet<QString> paymentTypes = {QStringLiteral("cash"),  QStringLiteral("card"),   QStringLiteral("mixed"),
                                    QStringLiteral("other"), QStringLiteral("credit"), QStringLiteral("dollar")};

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void refuse(const char* message)
{
    throw ArgumentError(QString::fromUtf8(message));
}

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
    const int given = int(atLeastOne(payment.dollarCentsUsd)) + int(atLeastOne(payment.dollarAmountCents))
        + int(atLeastOne(payment.exchangeRateMillis));
    if (given != 0 && given != 3)
        return false;
    return payment.paymentType != u"dollar" || given == 3;
}

void validateLine(const CartLine& line)
{
    if (!std::isfinite(line.quantity) || line.quantity <= 0)
        refuse("La cantidad debe ser mayor que cero");
    if (line.unitPrice() < 0 || line.discountCents < 0)
        refuse("El precio y el descuento no pueden ser negativos");
    if (line.discountCents > line.grossCents())
        refuse("El descuento supera el importe del producto");
}

bool anyPaymentNegative(const SalePaymentHandOver& payment)
{
    return isNegative(payment.cashAmountCents) || isNegative(payment.cardAmountCents)
        || isNegative(payment.otherAmountCents) || isNegative(payment.tenderedCents) || isNegative(payment.changeCents)
        || isNegative(payment.dollarAmountCents) || isNegative(payment.dollarCentsUsd)
        || isNegative(payment.exchangeRateMillis);
}

void validatePaymentSum(const SalePaymentHandOver& payment, qint64 total)
{
    const bool anyGiven
        = payment.cashAmountCents || payment.cardAmountCents || payment.otherAmountCents || payment.dollarAmountCents;
    if (!anyGiven)
        return;
    const qint64 sum = payment.cashAmountCents.value_or(0) + payment.cardAmountCents.value_or(0)
        + payment.otherAmountCents.value_or(0) + payment.dollarAmountCents.value_or(0);
    if (sum != total)
        refuse("Los métodos de pago no suman el total de la venta.");
}

void validateTendered(const SalePaymentHandOver& payment)
{
    if (!payment.tenderedCents || !payment.changeCents)
        return;
    const qint64 received = payment.cashAmountCents ? *payment.cashAmountCents : payment.dollarAmountCents.value_or(0);
    if (*payment.tenderedCents - *payment.changeCents != received)
        refuse("El importe recibido y el cambio no coinciden.");
}

} // namespace

SalesRepository::SalesRepository(const RepositoryContext& context, AuditLogRepository& auditLog,
                                 InventoryRepository& inventory, BusinessProfileRepository& businessProfile,
                                 MedicineRepository* medicines, ReceivablesRepository* receivables)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
    , _inventory(inventory)
    , _businessProfile(businessProfile)
    , _ownMedicines(medicines ? nullptr : std::make_unique<MedicineRepository>(context, inventory, auditLog))
    , _ownReceivables(receivables ? nullptr : std::make_unique<ReceivablesRepository>(context, auditLog))
    , _medicines(medicines ? *medicines : *_ownMedicines)
    , _receivables(receivables ? *receivables : *_ownReceivables)
{ }

SalesRepository::~SalesRepository() = default;

QSet<QString> SalesRepository::watchedTables()
{
    return {QStringLiteral("sales"), QStringLiteral("sale_items")};
}

// Checkout

SalesRepository::ValidatedCheckout SalesRepository::_validateCheckout(const CheckoutRequest& request) const
{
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
        amounts.subtotalCents += line.subtotalCents();
        amounts.taxTotalCents += line.embeddedTaxCents();
    }
    const qint64 discount = request.discountTotalCents;
    if (discount < 0 || discount > amounts.subtotalCents)
        refuse("El descuento total es inválido");
    if (anyPaymentNegative(request))
        refuse("Los importes de pago no pueden ser negativos");
    if (request.paymentType == u"credit" && request.clientId.value_or(QString()).trimmed().isEmpty())
        refuse("Selecciona un cliente para vender a crédito");

    amounts.totalCents = request.autoRounding
        ? payableTotalCents(amounts.subtotalCents, discount, *request.autoRounding)
        : amounts.subtotalCents - discount;
    if (request.totalOverrideCents)
        amounts.totalCents = *request.totalOverrideCents;
    if (amounts.totalCents < 0)
        refuse("El total congelado no corresponde a la venta.");
    if (request.totalOverrideCents) {
        const qint64 raw = std::clamp(amounts.subtotalCents - discount, qint64(0), amounts.subtotalCents);
        if (*request.totalOverrideCents != raw && *request.totalOverrideCents != roundCashTotalCents(raw))
            refuse("El total congelado no corresponde a la venta.");
    }
    validatePaymentSum(request, amounts.totalCents);
    validateTendered(request);
    return amounts;
}

bool SalesRepository::_shouldTrackInventory()
{
    return _businessProfile.isInventoryModuleActive();
}

std::optional<QString> SalesRepository::pendingShiftTransition(const QString& registerId)
{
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
    row.inventoryTracked = inventoryTracked;
    row.createdAt = request.createdAt.value_or(_context.clock.now());
    _database.connection().insert(SalesTable(), row);
}

QString SalesRepository::insertSaleItem(const CartLine& line, const QString& saleId, qint64 chargedCents)
{
    const QString id = newId();
    SaleItemsCompanion row;
    row.id = id;
    row.saleId = saleId;
    row.productId = line.product.id;
    row.productNameSnapshot = ProductDisplayName::displayName(line.product);
    row.quantity = line.quantity;
    row.unitPriceCents = line.unitPrice();
    row.discountCents = line.discountCents;
    row.subtotalCents = line.subtotalCents();
    row.chargedSubtotalCents = chargedCents;
    row.costPriceCentsSnapshot = line.product.costPriceCents;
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
    if (!request.allowNegativeInventory)
        _inventory.ensureSellableQuantity(line.product, line.quantity);
    _adjustStockForSale(request.deviceId, QStringLiteral("sale"), line.product, reason, folio, -line.quantity, saleId,
                        request.userId, request.allowNegativeInventory);
}

void SalesRepository::_adjustStockForSale(const QString& deviceId, const QString& movementType, const Product& product,
                                          const QString& reason, const QString& folio, double delta,
                                          const QString& saleId, const QString& userId, bool allowNegative)
{
    StockMoveOptions options {.deviceId = deviceId,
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
    if (product.inventoryMode == u"shared") {
        // A shared product without a family has no stock to move.
        if (!product.familyId)
            return;
        options.relatedProductId = product.id;
        _inventory.adjustFamilyStock(*product.familyId, reason, delta, options);
        return;
    }
    _inventory.adjustProductStock(product.id, reason, delta, options);
}

Sale SalesRepository::checkout(const CheckoutRequest& request)
{
    const ValidatedCheckout amounts = _validateCheckout(request);
    std::vector<qint64> subtotals;
    subtotals.reserve(request.lines.size());
    for (const CartLine& line : request.lines)
        subtotals.push_back(line.subtotalCents());
    const std::vector<qint64> charges
        = allocateSaleLineCharges(subtotals, request.discountTotalCents, amounts.totalCents);
    const QString saleId = request.idOverride.value_or(newId());
    const bool tracked = _shouldTrackInventory();

    SqlConnection& db = _database.connection();
    db.transaction([&] {
        const std::optional<QString> transitionId = pendingShiftTransition(request.registerId);
        const QString folio = request.folioOverride ? *request.folioOverride
                                                    : FolioCounter(db).claim(FolioSeries::Sale, request.deviceId);
        insertSale(request, saleId, folio, transitionId, amounts, tracked);
        for (size_t i = 0; i < request.lines.size(); ++i) {
            const CartLine& line = request.lines[i];
            const QString itemId = insertSaleItem(line, saleId, charges[i]);
            if (tracked && line.product.itemType == u"physical")
                moveStockForLine(request, line, itemId, saleId, folio);
        }
        if (request.paymentType == u"credit") {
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
    });
    return *watchOne(saleId);
}

// Ticket checkout

Sale SalesRepository::checkoutTicket(const CheckoutTicketRequest& request)
{
    SqlConnection& db = _database.connection();
    return db.transaction([&] {
        const std::optional<Ticket> ticket
            = db.selectOne<TicketsTable>(QStringLiteral("SELECT * FROM tickets WHERE id = ?"), {request.ticketId});
        if (!ticket)
            throw StateError(QStringLiteral("El ticket ya no existe."));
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
        sale.clientId = ticket->clientId;
        sale.totalOverrideCents = ticket->frozenTotalCents;
        sale.lines.reserve(items.size());
        for (const TicketItem& item : items) {
            std::optional<Product> product
                = db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {item.productId});
            if (!product)
                throw StateError(QStringLiteral("El producto ") + item.productNameSnapshot
                                 + QStringLiteral(" ya no existe."));
            sale.lines.push_back(
                {std::move(*product), item.quantity, item.discountCents, item.note, item.unitPriceCents});
        }

        const Sale stored = checkout(sale);
        if (ticket->sourceQuoteId)
            convertQuote(*ticket->sourceQuoteId, stored, request);
        db.execute(QStringLiteral("DELETE FROM tickets WHERE id = ?"), {ticket->id});
        return stored;
    });
}

void SalesRepository::convertQuote(const QString& quoteId, const Sale& sale, const CheckoutTicketRequest& request)
{
    SqlConnection& db = _database.connection();
    db.execute(QStringLiteral("UPDATE quotes SET status = 'converted', converted_sale_id = ?"
                              " WHERE id = ? AND status = 'open'"),
               {sale.id, quoteId});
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
    return _database.connection().select<SaleItemsTable>(
        QStringLiteral("SELECT * FROM sale_items WHERE sale_id = ? ORDER BY rowid"), {saleId});
}

} // namespace korvel
