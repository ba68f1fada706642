#pragma once

#include "database/tables/sale_items_table.h"
#include "database/tables/sales_table.h"
#include "repositories/checkout_request.h"
#include "repositories/inventory_repository.h"
#include "repositories/repository_context.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;
class BusinessProfileRepository;
class CashRegisterRepository;
class InventoryRepository;
class KorvelDatabase;
class MedicineRepository;
class ReceivablesRepository;

/** The filters of SalesRepository::search; an absent filter keeps every sale. */
struct SalesSearch
{
    /** Keeps that local calendar day (midnight inclusive, 86,400 seconds later exclusive). */
    std::optional<QDateTime> date;
    std::optional<QString> deviceId;
    /** Keeps only these devices; an empty list finds nothing. */
    std::optional<std::vector<QString>> deviceIds;
    std::optional<QString> paymentType;
    /** Matched, trimmed, against the folio, the cashier's name and the lines' product names. */
    QString query;

    bool operator==(const SalesSearch&) const = default;
};

/** What SalesRepository::cancel needs, by name. */
struct CancelSaleRequest
{
    QString deviceId;
    QString reason;
    /** The shift whose drawer pays the refund: the device's open shift, whichever shift made the sale. */
    QString registerId;
    Sale sale;
    QString userId;
};

/**
 * The one write path of every sale, and the reads of stored sales.
 *
 * checkout() validates everything before writing, then stores in one transaction the sale with its folio,
 * one line per cart line with its charged share of the total, the stock or medicine-lot moves, the
 * receivable of a credit sale and the audit row: the sale is stored whole or not at all, and a failed
 * checkout leaves the folio counter as it was. A sale writes no cash movement.
 *
 * The watch...() reads are the queries of live views: run them again when one of watchedTables() changes.
 */
class SalesRepository
{
public:
    /** Without @p medicines or @p receivables the repository builds its own from the same database. */
    SalesRepository(const RepositoryContext& context, AuditLogRepository& auditLog, InventoryRepository& inventory,
                    BusinessProfileRepository& businessProfile, CashRegisterRepository& cashRegisters,
                    MedicineRepository* medicines = nullptr, ReceivablesRepository* receivables = nullptr);
    ~SalesRepository();

    /**
     * Stores one sale and returns it as read back. A line of a product sold by the piece sells whole pieces
     * (SaleQuantityRule: a near-whole amount is stored as its whole number; a fraction is refused with an
     * EntryBoundError naming the product). A line naming a product a merge retired sells the live end of its
     * merges (MergeChain), at that product's cost and, unless the line carries its price, its price; a chain
     * that ends on an archived or deleted product is refused with its StateError before anything is written.
     * Throws ArgumentError with the Spanish message of the
     * first failed check before anything is written; inside the transaction, InsufficientInventoryException,
     * MedicineStockException, the receivable's ArgumentError or a database error undo everything.
     */
    Sale checkout(const CheckoutRequest& request);

    /**
     * Sells an open ticket: its lines at their prices and notes, its client and frozen total, converts the
     * quote it came from and deletes the ticket row (its lines stay), all in one transaction. Throws
     * ArgumentError "El ticket está vacío", StateError "La cotización ya no está disponible para cobrar."
     * and whatever checkout() throws; the ticket and its quote then stay as they were.
     */
    Sale checkoutTicket(const CheckoutTicketRequest& request);

    /** The device's newest completed sale, or nothing. */
    std::optional<Sale> watchLatest(const QString& deviceId);
    /** One sale, or nothing. */
    std::optional<Sale> watchOne(const QString& saleId);
    /** The sale's lines in stored order. */
    std::vector<SaleItem> watchItems(const QString& saleId);
    /** The 50 newest sales of every device and status, newest first. */
    std::vector<Sale> watchRecent();
    /** The tables the watch...() reads use. */
    static QSet<QString> watchedTables();

    /**
     * The newest 500 sales that pass the filters, newest first; a non-blank query then keeps, among those
     * 500, the sales whose folio (ignoring case), cashier's name or one of whose lines' product names
     * contains it. Every value is bound, never spliced into the SQL.
     */
    std::vector<Sale> search(const SalesSearch& filters);
    /** The tables search() reads; its result is refreshed when one of them changes. */
    static QSet<QString> searchTables();

    /**
     * Cancels a whole sale in one transaction: stock back for what was not yet returned (as a return puts it
     * back, InventoryRepository::moveSellableStock), one return row per
     * line still charged, the receivable of a credit sale cancelled, the cash the sale brought in and not
     * yet given back refunded on the request's shift, the status "cancelled" and its audit row. An already
     * cancelled sale is left alone. Throws StateError "La venta ya no existe.", the refusal of
     * CashRegisterRepository::requireOpenForRefund when the request's shift is missing or closed, and
     * whatever a stock move throws; nothing is then written. Answers the goods that had no stock to go back to, in
     * the order of the sale's lines (nothing for a sale already cancelled).
     */
    std::vector<StockNotRestored> cancel(const CancelSaleRequest& request);

    /** Records that the receipt of @p sale was printed or shown again, as the acting user and device. */
    void recordReprint(const Sale& sale);

private:
    struct ValidatedCheckout
    {
        qint64 subtotalCents = 0;
        qint64 taxTotalCents = 0;
        qint64 totalCents = 0;
    };

    ValidatedCheckout _validateCheckout(const CheckoutRequest& request) const;
    bool _shouldTrackInventory();
    std::optional<QString> pendingShiftTransition(const QString& registerId);
    void insertSale(const CheckoutRequest& request, const QString& saleId, const QString& folio,
                    const std::optional<QString>& shiftTransitionId, const ValidatedCheckout& amounts,
                    bool inventoryTracked);
    QString insertSaleItem(const CartLine& line, const QString& saleId, qint64 chargedCents);
    void moveStockForLine(const CheckoutRequest& request, const CartLine& line, const QString& saleItemId,
                          const QString& saleId, const QString& folio);
    std::optional<StockNotRestored> restoreStockForCancel(const CancelSaleRequest& request, const Sale& sale,
                                                          const SaleItem& item, double remaining);
    qint64 cashRefundForCancel(const CancelSaleRequest& request, const Sale& sale, qint64 returnedCents);
    struct SaleCandidate
    {
        QString id;
        QString folio;
        QString userId;
    };
    std::vector<QString> matchingText(const std::vector<SaleCandidate>& candidates, const QString& text);
    void convertQuote(const QString& quoteId, const Sale& sale, const CheckoutTicketRequest& request);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
    InventoryRepository& _inventory;
    BusinessProfileRepository& _businessProfile;
    CashRegisterRepository& _cashRegisters;
    std::unique_ptr<MedicineRepository> _ownMedicines;
    std::unique_ptr<ReceivablesRepository> _ownReceivables;
    MedicineRepository& _medicines;
    ReceivablesRepository& _receivables;
};

} // namespace korvel
