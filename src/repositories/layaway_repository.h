#pragma once

#include "database/tables/clients_table.h"
#include "database/tables/layaway_items_table.h"
#include "database/tables/layaways_table.h"
#include "database/tables/products_table.h"
#include "database/tables/receivables_table.h"
#include "repositories/inventory_repository.h"
#include "repositories/repository_context.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;
class CashRegisterRepository;
class InventoryRepository;
class KorvelDatabase;
class ReceivablesRepository;

/** One line handed to LayawayRepository::create: a product, how much of it (in its unit) and at what price. */
struct LayawayLine
{
    Product product;
    double quantity = 0;
    /** Price of one unit, in cents. */
    qint64 unitPriceCents = 0;
};

/** A layaway and the client who reserved it, as the layaways list shows them. */
struct LayawayWithClient
{
    Layaway layaway;
    Client client;

    bool operator==(const LayawayWithClient&) const = default;
};

/** What a deposit is and where it lands; shared by both ways of creating a layaway. */
struct LayawayDeposit
{
    /** Cents, from 0 up to the layaway total; 0 records no payment and needs no shift. */
    qint64 cents = 0;
    /** "cash", "card" or "other". */
    QString paymentType = QStringLiteral("cash");
    /** The open shift of the calling device, which takes the deposit (and is not read without one). */
    QString registerId;
};

/** Everything LayawayRepository::create needs. */
struct NewLayaway
{
    QString clientId;
    QString deviceId;
    std::optional<QDateTime> dueAt;
    LayawayDeposit deposit;
    std::vector<LayawayLine> lines;
    std::optional<QString> notes;
    QString userId;
};

/** Everything LayawayRepository::createFromQuote needs. */
struct LayawayFromQuote
{
    QString quoteId;
    QString deviceId;
    std::optional<QDateTime> dueAt;
    LayawayDeposit deposit;
    QString userId;
};

/**
 * Layaways ("apartados"): goods a client reserves, which leave the shelf stock at once, and whose money
 * lives in one receivable of source "layaway" (the deposit is its first payment). Creation and
 * cancellation are each one transaction (a savepoint inside a caller's): a refusal writes nothing and
 * uses up no folio. Folios are "A" and six digits, counted per device apart from sale folios.
 */
class LayawayRepository
{
public:
    LayawayRepository(const RepositoryContext& context, AuditLogRepository& auditLog, InventoryRepository& inventory,
                      ReceivablesRepository& receivables, CashRegisterRepository& cashRegisters);

    /**
     * Reserves the lines for the client and answers the stored layaway ("open", or "paid" when the
     * deposit covers the total). Throws ArgumentError for no lines ("El apartado no tiene productos"), a
     * quantity of 0 or less or a negative price ("El apartado contiene cantidades o precios inválidos") and
     * a deposit outside 0..total ("El anticipo no puede superar el total"); StateError for a missing or
     * archived client ("Selecciona un cliente activo"), a product that is not physical ("Solo se pueden
     * apartar productos físicos"), a lot-controlled medicine, a shared product without family ("Producto
     * sin familia compartida"); InsufficientInventoryException when stock runs short; and the refusals of
     * ReceivablesRepository::createForSource and recordPayment (a total of 0, no open shift). A line, a
     * total or a deposit past the largest amount or quantity gets the refusal of EntryBounds; a fraction of a
     * product sold by the piece, or a priced line whose amount rounds to $0.00, that of SaleQuantityRule. A
     * line of a product a merge retired lays away the live end of its merges (MergeChain); a chain that ends
     * on an archived or deleted product is refused with its StateError.
     */
    Layaway create(const NewLayaway& layaway);

    /**
     * Turns a quote into a layaway of its client at the quoted prices, owing the quote's stored total (its
     * cash rounding included; each item keeps its own amount), and marks the quote "converted",
     * in one transaction. The quote is read inside it: one that is no longer "open" or has no client is
     * refused with StateError "La cotización debe estar vigente y tener cliente", one that an open ticket
     * charges with QuoteTicketHold's refusal naming that ticket; a line without a
     * product or whose product is gone with "Producto no disponible". Otherwise the refusals of create(). A refusal
     * leaves the quote as it was.
     */
    Layaway createFromQuote(const LayawayFromQuote& request);

    /**
     * Hands a settled layaway over: the layaway, read again, must be "paid" and its receivable "paid" at a
     * balance of 0, else StateError "Liquida el apartado antes de entregarlo". Moves no stock.
     */
    void deliver(const QString& deviceId, const Layaway& layaway, const QString& userId);

    /**
     * Cancels an open or paid layaway: its goods go back to stock, the cash paid on it leaves @p registerId
     * as one "refund" movement (card and other payments are not refunded through the drawer), and its
     * receivable is cancelled. When cash goes back, @p registerId must name an open shift, else StateError
     * "Se necesita una caja abierta para registrar el reembolso" and nothing is written. A layaway already
     * cancelled is left alone; a delivered one is refused with StateError "Un apartado entregado ya no puede
     * cancelarse". Both are judged on the row as stored.
     * @p reason is stored as given (callers pass it trimmed and not blank). Answers the goods that had no stock to
     * go back to (InventoryRepository::moveSellableStock), in the order of the layaway's items.
     */
    std::vector<StockNotRestored> cancel(const QString& deviceId, const Layaway& layaway, const QString& reason,
                                         const QString& registerId, const QString& userId);

    /** Every layaway with its client, newest first. */
    std::vector<LayawayWithClient> watchAll();
    static QSet<QString> allTables() { return {QStringLiteral("layaways"), QStringLiteral("clients")}; }

    /** The receivables of the layaways still open, in one read whatever the number of layaways. */
    std::vector<Receivable> watchOpenReceivables();
    static QSet<QString> openReceivableTables() { return {QStringLiteral("layaways"), QStringLiteral("receivables")}; }

    /** The items of one layaway, in the order they were written. */
    std::vector<LayawayItem> watchItems(const QString& layawayId);
    static QSet<QString> itemTables() { return {QStringLiteral("layaway_items")}; }

    /** The stored layaway, or nothing. */
    std::optional<Layaway> byId(const QString& id);

private:
    /**
     * Refuses a line list that create() must not store; answers the total in cents: @p agreedTotal when
     * given, else the sum of the lines' amounts. A near-whole quantity of a piece becomes the whole number
     * it stands for in @p layaway's lines.
     */
    static qint64 validatedTotal(NewLayaway& layaway, std::optional<qint64> agreedTotal);
    /** create() owing @p agreedTotal (a quote's stored total) instead of the line sum when given. */
    Layaway createWithTotal(const NewLayaway& layaway, std::optional<qint64> agreedTotal);
    /** Refuses a product that cannot be reserved, or a quantity the stock does not hold. */
    void checkReservable(const LayawayLine& line);
    void insertItem(const QString& layawayId, const LayawayLine& line);
    Layaway insertLayaway(const NewLayaway& layaway, const QString& id, qint64 total);
    void recordDeposit(const NewLayaway& layaway, const Layaway& stored, const QString& receivableId);
    /**
     * Moves @p delta of the goods of @p product where they are counted (InventoryRepository::stockPlaceOf);
     * answers what of goods given back stayed out of the stock.
     */
    std::optional<StockNotRestored> _adjustStock(const Product& product, const QString& deviceId, const QString& reason,
                                                 const QString& userId, double delta);
    /** Gives back through @p registerId, as one "refund" movement, the cash paid on the receivable. */
    void refundCash(const Layaway& layaway, const QString& receivableId, const QString& reason,
                    const QString& registerId, const QString& userId);
    std::vector<LayawayLine> quoteLines(const QString& quoteId);
    /** The stored layaway; StateError when it is gone. */
    Layaway stored(const QString& id);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
    InventoryRepository& _inventory;
    ReceivablesRepository& _receivables;
    CashRegisterRepository& _cashRegisters;
};

} // namespace korvel
