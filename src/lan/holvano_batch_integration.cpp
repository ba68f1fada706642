#include "lan/holvano_batch_integration.h"

#include "core/catalog/product_display.h"
#include "database/audit_log_store.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_core_sql/sql_error.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_lan_bridge/lan_payload_reader.h"
#include "korvel_register_shared/cash_rounding.h"
#include "korvel_register_shared/checked_cents.h"
#include "lan/holvano_payload.h"
#include "repositories/audit_log_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/checkout_request.h"
#include "repositories/holvano_batch_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"
#include "repositories/sales_repository.h"
#include "repositories/ticket_repository.h"

namespace korvel {

struct HolvanoBatchIntegration::Batch
{
    QString registerId;
    QString userId;
};

namespace {

const QString shiftGone = QStringLiteral("El turno del cajero debe seguir abierto en la caja principal");
const QString batchGone = QStringLiteral("El lote ya no existe");

/** The product a line of @p productId sells (a merged duplicate sells the live end of its merges). */
Product requireProduct(Repositories& repositories, const QString& productId)
{
    std::optional<Product> product = repositories.inventory().productToSell(productId);
    if (!product)
        throw ArgumentError(QStringLiteral("El producto ") + productId + QStringLiteral(" ya no existe en POS"));
    return *product;
}

/**
 * Runs @p step; any refusal it meets comes back as an ArgumentError naming @p document ("Venta 7", "Ticket Mesa
 * D") and, when known, @p product: in a batch of hundreds of sales the phone must know what to correct.
 * Database failures pass unchanged.
 */
template <typename Step> auto naming(const QString& document, const Product* product, Step&& step)
{
    try {
        return step();
    } catch (const SqlException&) {
        throw;
    } catch (const KorvelError& error) {
        QString prefix = document + QStringLiteral(": ");
        if (product)
            prefix += QStringLiteral("«") + ProductDisplayName::displayName(*product) + QStringLiteral("»: ");
        throw ArgumentError(prefix + error.message());
    }
}

/** A number member of a line, absent when it is missing; sent as anything but a number it is refused by @p field. */
std::optional<double> lineNumber(const KorvelJsonObject& line, QStringView key, const QString& field)
{
    const KorvelJsonValue value = line.value(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isNumber()) {
        const QString sent
            = value.isString() ? QStringLiteral("; llegó \"%1\".").arg(value.text()) : QStringLiteral(".");
        throw ArgumentError(field + QStringLiteral(" debe enviarse como número") + sent);
    }
    return value.toDouble();
}

/** lineNumber() of a whole number of cents (a fraction is dropped toward zero, as the reader does). */
std::optional<qint64> lineCents(const KorvelJsonObject& line, QStringView key, const QString& field)
{
    const std::optional<double> number = lineNumber(line, key, field);
    if (!number)
        return std::nullopt;
    const std::optional<qint64> cents = line.value(key).toInt64();
    if (!cents)
        throw ArgumentError(CheckedCents::tooLargeMessage());
    return cents;
}

const QString quantityField = QStringLiteral("La cantidad");
const QString priceField = QStringLiteral("El precio");
const QString discountField = QStringLiteral("El descuento");

/** A number field that must be a number when present (a text fails the batch). */
std::optional<qint64> numberOrAbsent(const KorvelJsonObject& object, QStringView key)
{
    return object.value(key).isNumber() ? LanPayloadReader(object).integer(key) : std::nullopt;
}

std::vector<CartLine> saleLines(Repositories& repositories, const KorvelJsonObject& sale, const QString& document)
{
    std::vector<CartLine> lines;
    for (const KorvelJsonObject& item : holvanoObjects(sale, u"items")) {
        const LanPayloadReader reader(item);
        CartLine line {naming(document, nullptr, [&] {
            return requireProduct(repositories, reader.rawText(u"productId").value_or(QString()));
        })};
        naming(document, &line.product, [&] {
            line.quantity = lineNumber(item, u"quantity", quantityField).value_or(0);
            line.discountCents = lineCents(item, u"discountCents", discountField).value_or(0);
            line.adjustment = reader.rawText(u"adjustment");
            line.unitPriceCents = lineCents(item, u"unitPriceCents", priceField).value_or(0);
        });
        lines.push_back(std::move(line));
    }
    return lines;
}

void checkDeclaredTotal(const std::vector<CartLine>& lines, qint64 declared, const QString& saleName)
{
    qint64 linesTotal = 0;
    for (const CartLine& line : lines)
        linesTotal = CheckedCents::addOrThrow(linesTotal, line.subtotalCents());
    if (linesTotal != declared && linesTotal > 0)
        linesTotal = roundCashTotalCents(linesTotal);
    if (linesTotal != declared)
        throw ArgumentError(QStringLiteral("El total de la venta %1 no coincide con sus productos.").arg(saleName));
}

/**
 * The payment of a sale as the till takes it (SalePaymentAllocation): what was handed over must cover the
 * declared total, or the sale is refused naming it. A cash sale sent without "receivedCents" was paid
 * exactly; the cash of a mixed payment is its "cashAmountCents". Dollars count only for dollar and mixed
 * payments, the card only for mixed ones (a card payment is the whole total), as at the till.
 */
SalePaymentHandOver salePayment(const LanPayloadReader& reader, const KorvelJsonObject& sale, qint64 declared,
                                const QString& saleName)
{
    const QString type = reader.rawText(u"paymentType").value_or(QStringLiteral("cash"));
    static const QSet<QString> allowed {QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("mixed"),
                                        QStringLiteral("dollar")};
    if (!allowed.contains(type))
        throw ArgumentError(QStringLiteral("Método de pago no permitido"));
    // A sale of nothing has nothing to cover.
    if (declared == 0)
        return {.paymentType = type};
    const bool mixed = type == u"mixed";
    const bool dollars = mixed || type == u"dollar";
    std::optional<qint64> cashReceived;
    if (type == u"cash")
        cashReceived = numberOrAbsent(sale, u"receivedCents").value_or(declared);
    else if (mixed)
        cashReceived = reader.integer(u"cashAmountCents");
    const std::optional<SalePaymentAllocation> allocation = SalePaymentAllocation::tryCreate(
        {type, declared, cashReceived, mixed ? reader.integer(u"cardAmountCents") : std::nullopt,
         dollars ? reader.integer(u"dollarCents") : std::nullopt,
         dollars ? reader.integer(u"exchangeRateMillis") : std::nullopt});
    if (!allocation)
        throw ArgumentError(QStringLiteral("El pago de la venta %1 no cubre su total.").arg(saleName));
    SalePaymentHandOver handOver = allocation->handOver();
    // The change the phone says it gave back is the sale's: the checkout refuses it when received less change
    // is not what the sale kept, so no change goes unaccounted for.
    if (const std::optional<qint64> change = numberOrAbsent(sale, u"changeCents"); change && handOver.tenderedCents)
        handOver.changeCents = change;
    return handOver;
}

} // namespace

HolvanoBatchIntegration::HolvanoBatchIntegration(Repositories& repositories, QString hostDeviceId, Clock clock)
    : _repositories(repositories)
    , _hostDeviceId(std::move(hostDeviceId))
    , _clock(clock)
{ }

bool HolvanoBatchIntegration::apply(const QString& batchId)
{
    try {
        return applyPending(batchId);
    } catch (const SqlException& error) {
        // The database's own words are English and name tables: the operator reads what happened instead.
        if (!error.isConstraint())
            throw;
        throw StateError(QStringLiteral("El lote trae un dato que ya está registrado en este POS; no se integró nada."));
    }
}

bool HolvanoBatchIntegration::applyPending(const QString& batchId)
{
    return _repositories.database().connection().transaction([&] {
        HolvanoBatchRepository batches(_repositories.database());
        if (!batches.moveStatus(batchId, QStringLiteral("pending"), QStringLiteral("applying"))) {
            const std::optional<HolvanoBatch> row = batches.find(batchId);
            if (!row)
                throw StateError(batchGone);
            if (row->status == u"applied")
                return false;
            if (row->status == u"rejected")
                throw StateError(QStringLiteral("El lote fue rechazado en la caja principal."));
            throw StateError(QStringLiteral("El lote ya está siendo aplicado"));
        }
        const std::optional<HolvanoBatch> row = batches.find(batchId);
        if (!row)
            throw StateError(batchGone);
        const std::optional<CashRegister> shift = _repositories.cashRegisters().openRegister(_hostDeviceId);
        if (!shift || shift->id != row->registerId || shift->openedBy != row->userId)
            throw StateError(shiftGone);

        const Batch batch {row->registerId, row->userId};
        // Every sale, refund and cash movement of the batch indexes its audit rows together, at the end.
        AuditReasonBatch reasons(_repositories.database().connection());
        const KorvelJsonObject payload = decodeKorvelJson(row->payloadJson);
        const std::vector<KorvelJsonObject> sales = holvanoObjects(payload, u"sales");
        for (std::size_t index = 0; index < sales.size(); ++index)
            applySale(batch, sales[index], holvanoSaleName(sales[index], index));
        const std::vector<KorvelJsonObject> tickets = holvanoObjects(payload, u"openTickets");
        for (std::size_t index = 0; index < tickets.size(); ++index)
            applyOpenTicket(batch, tickets[index], holvanoTicketName(tickets[index], index));
        for (const KorvelJsonObject& movement : holvanoObjects(payload, u"cashMovements"))
            applyCashMovement(batch, movement);
        reasons.write();

        if (!batches.moveStatus(batchId, QStringLiteral("applying"), QStringLiteral("applied"),
                                _clock.now().toSecsSinceEpoch()))
            throw StateError(QStringLiteral("No se pudo confirmar la aplicación del lote"));
        return true;
    });
}

std::optional<QString> HolvanoBatchIntegration::refusal(const QString& batchId)
{
    // Never committed: the trial leaves no sale, movement or status behind.
    const SqlTransaction trial(_repositories.database().connection());
    try {
        apply(batchId);
    } catch (const ArgumentError& error) {
        return error.message();
    } catch (const StateError& error) {
        return error.message();
    }
    return std::nullopt;
}

void HolvanoBatchIntegration::applySale(const Batch& batch, const KorvelJsonObject& sale, const QString& name)
{
    const LanPayloadReader reader(sale);
    const QString document = QStringLiteral("Venta ") + name;
    if (reader.rawText(u"userId").value_or(QString()) != batch.userId)
        throw ArgumentError(document + QStringLiteral(": La venta pertenece a otro cajero"));
    const std::vector<CartLine> lines = saleLines(_repositories, sale, document);
    if (lines.empty())
        throw ArgumentError(document + QStringLiteral(": Venta sin productos"));
    const qint64 declared = reader.integer(u"totalCents").value_or(0);
    checkDeclaredTotal(lines, declared, name);

    CheckoutRequest request;
    request.setPayment(salePayment(reader, sale, declared, name));
    request.lines = lines;
    request.registerId = batch.registerId;
    request.deviceId = _hostDeviceId;
    request.userId = batch.userId;
    request.totalOverrideCents = declared;
    request.allowNegativeInventory = true;
    // A sale sent without its own id or folio takes a new id and this register's next folio, so that two
    // such sales never collide.
    const QString id = reader.rawText(u"id").value_or(QString());
    const QString folio = reader.rawText(u"folio").value_or(QString());
    if (!id.isEmpty()) {
        // A sale sent again in another batch: refused by name, never left to the table's key.
        if (_repositories.database().connection().scalar(QStringLiteral("SELECT 1 FROM sales WHERE id = ?"), {id}))
            throw ArgumentError(QStringLiteral("La venta %1 ya está registrada en este POS.").arg(id));
        request.idOverride = id;
    }
    if (!folio.isEmpty())
        request.folioOverride = folio;
    const QDateTime createdAt
        = QDateTime::fromString(reader.rawText(u"createdAt").value_or(QString()), Qt::ISODateWithMs);
    request.createdAt = createdAt.isValid() ? createdAt.toLocalTime() : _clock.now();
    const Sale stored = naming(document, nullptr, [&] { return _repositories.sales().checkout(request); });

    if (sale.value(u"refunded").isBool() && sale.value(u"refunded").toBool()) {
        const QString reason = reader.rawText(u"refundReason").value_or(QStringLiteral("Devolucion en Holvane"));
        naming(document, nullptr, [&] {
            _repositories.sales().cancel({_hostDeviceId, reason, batch.registerId, stored, batch.userId});
        });
    }
}

void HolvanoBatchIntegration::applyOpenTicket(const Batch& batch, const KorvelJsonObject& ticket,
                                              const QString& ticketName)
{
    const LanPayloadReader reader(ticket);
    // In a batch of many tickets the refusal says which one, and which of its products, the phone must correct.
    const QString document = QStringLiteral("Ticket ") + ticketName;
    if (reader.rawText(u"userId").value_or(QString()) != batch.userId)
        throw ArgumentError(document + QStringLiteral(": El ticket pertenece a otro cajero"));
    const std::vector<KorvelJsonObject> items = holvanoObjects(ticket, u"items");
    if (items.empty())
        return;
    QString name = reader.text(u"name").value_or(QString());
    if (name.isEmpty()) {
        const QString number = reader.rawText(u"ticketNumber").value_or(QString());
        name = number.isEmpty() ? QStringLiteral("Contingencia") : QStringLiteral("Contingencia ") + number;
    }
    TicketRepository& tickets = _repositories.tickets();
    const Ticket created = tickets.create(_hostDeviceId, batch.userId, name);
    for (const KorvelJsonObject& item : items) {
        const LanPayloadReader line(item);
        const Product product = naming(document, nullptr, [&] {
            return requireProduct(_repositories, line.rawText(u"productId").value_or(QString()));
        });
        naming(document, &product, [&] {
            tickets.addSaleModeLine(created.id, product, lineCents(item, u"unitPriceCents", priceField).value_or(0),
                                    lineNumber(item, u"quantity", quantityField).value_or(0),
                                    {.note = line.rawText(u"adjustment"), .allowNegativeInventory = true});
        });
    }
}

void HolvanoBatchIntegration::applyCashMovement(const Batch& batch, const KorvelJsonObject& movement)
{
    const LanPayloadReader reader(movement);
    if (reader.rawText(u"type").value_or(QString()) != u"cash_out")
        throw ArgumentError(QStringLiteral("Movimiento de efectivo no permitido"));
    const std::optional<qint64> amount = supplierPaymentCents(movement);
    if (!amount)
        throw ArgumentError(invalidSupplierPaymentMessage());
    NewCashMovement cashOut;
    cashOut.registerId = batch.registerId;
    cashOut.type = QStringLiteral("cash_out");
    cashOut.amountCents = *amount;
    cashOut.reason = reader.rawText(u"reason").value_or(QStringLiteral("Pago a proveedor"));
    cashOut.userId = batch.userId;
    cashOut.deviceId = _hostDeviceId;
    // Paid during the contingency: the batch records it, the drawer at the main register does not bound it.
    cashOut.alreadyPaidOut = true;
    _repositories.cashRegisters().addMovement(cashOut);
}

void HolvanoBatchIntegration::reject(const QString& batchId)
{
    _repositories.database().connection().transaction([&] {
        HolvanoBatchRepository batches(_repositories.database());
        if (!batches.moveStatus(batchId, QStringLiteral("pending"), QStringLiteral("rejected"))) {
            if (!batches.find(batchId))
                throw StateError(batchGone);
            throw StateError(QStringLiteral("El lote ya no está pendiente"));
        }
        _repositories.auditLog().recordByActing(batchId, QStringLiteral("holvano_batch"),
                                                {.fieldName = QStringLiteral("status"),
                                                 .oldValue = QStringLiteral("pending"),
                                                 .newValue = QStringLiteral("rejected"),
                                                 .reason = QStringLiteral("Lote de Holvane rechazado")});
    });
}

} // namespace korvel
