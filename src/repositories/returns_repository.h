#pragma once

#include "database/tables/products_table.h"
#include "database/tables/sale_items_table.h"
#include "database/tables/sale_returns_table.h"
#include "database/tables/sales_table.h"
#include "repositories/inventory_repository.h"
#include "repositories/repository_context.h"

#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace korvel {

class AuditLogRepository;
class CashRegisterRepository;
class KorvelDatabase;
class MedicineRepository;
class ReceivablesRepository;

/** One sale line to take back and how much of it, in the line's unit. */
struct ReturnLine
{
    SaleItem item;
    double quantity = 0;
};

/** A stored return with the folio of its sale and the name of the user who registered it. */
struct RegisterReturnDetail
{
    SaleReturn saleReturn;
    QString saleFolio;
    QString userName;

    bool operator==(const RegisterReturnDetail&) const = default;
};

/** What ReturnsRepository::process takes back, by name. */
struct ReturnRequest
{
    QString deviceId;
    std::vector<ReturnLine> lines;
    /** The reason of the whole return, stored on every row. */
    QString reason;
    /** The device's open shift: the refund leaves its drawer. */
    QString registerId;
    Sale sale;
    QString userId;
};

/** What a processed return did: the cash paid out of the drawer and the goods that did not go back to stock. */
struct ReturnOutcome
{
    /** In cents. */
    qint64 cashCents = 0;
    /** Each returned line whose goods, or part of them, stayed out of the stock, in the order of the request. */
    std::vector<StockNotRestored> notRestored;
};

/**
 * Takes back part or all of a stored sale: one sale_returns row per returned line with its refund, the goods
 * back into the medicine lots they left or else into the stock that stands for the line's product now
 * (InventoryRepository::moveSellableStock: after a merge, the kept product's), the refund out of the drawer, and the
 * sale cancelled when nothing of it is left, all in one transaction. Returns only add rows; a stored return never
 * changes. The request's shift must be open (CashRegisterRepository::requireOpenForRefund), whatever the refund: its
 * return rows count in that shift's Corte, so a missing or closed shift is refused and nothing written.
 *
 * A credit sale's return first takes its value off what the client still owes and pays out of the drawer
 * only what the client had already paid beyond that; the return rows keep the returned value either way.
 */
class ReturnsRepository
{
public:
    /** Without @p medicines or @p receivables the repository builds its own from the same database. */
    ReturnsRepository(const RepositoryContext& context, AuditLogRepository& auditLog, InventoryRepository& inventory,
                      CashRegisterRepository& cashRegisters, MedicineRepository* medicines = nullptr,
                      ReceivablesRepository* receivables = nullptr);
    ~ReturnsRepository();

    /**
     * Takes the lines back and answers the cash paid out of the drawer and the goods that had no stock to go
     * back to (InventoryRepository::moveSellableStock). An empty list answers nothing without reading anything. Throws
     * StateError "La venta ya no está disponible para devolución." (sale gone or not completed), ArgumentError "La
     * devolución contiene un renglón inválido." (a quantity that is not finite or a line of another sale),
     * ArgumentError "La devolución contiene un renglón inexistente.", StateError "La cantidad a devolver supera la
     * disponible.", the refusal of SaleQuantityRule for a fraction of goods sold by the piece (a near-whole quantity is
     * taken back as the whole number it stands for; only the rest of a line sold in a fraction before its product was
     * sold by the piece comes back as it is), and whatever a stock move throws; nothing is then written.
     */
    ReturnOutcome process(const ReturnRequest& request);

    /** The sale's return rows, newest first. */
    std::vector<SaleReturn> watchForSale(const QString& saleId);
    /** The returns registered on a shift with their sale's folio and user's name, newest first. */
    std::vector<RegisterReturnDetail> watchDetailsForRegister(const QString& shiftId);
    /** The tables watchForSale() and watchDetailsForRegister() read. */
    static QSet<QString> watchedTables();

private:
    struct LineRefund
    {
        double quantity = 0;
        qint64 refundCents = 0;
    };

    LineRefund refundFor(const ReturnLine& line, const Sale& sale, const std::vector<SaleItem>& items,
                         const std::vector<qint64>& charges);
    /** The quantity of @p item that a return of @p requested takes back, when @p available is left of it. */
    double returnedQuantity(const SaleItem& item, double requested, double available);
    std::optional<StockNotRestored> restoreStock(const ReturnRequest& request, const Sale& sale, const SaleItem& item,
                                                 double quantity);
    qint64 cashToPayOut(const ReturnRequest& request, const Sale& sale, qint64 refundedCents);
    void cancelWhenNothingLeft(const ReturnRequest& request, const Sale& sale, const std::vector<SaleItem>& items);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
    InventoryRepository& _inventory;
    CashRegisterRepository& _cashRegisters;
    std::unique_ptr<MedicineRepository> _ownMedicines;
    std::unique_ptr<ReceivablesRepository> _ownReceivables;
    MedicineRepository& _medicines;
    ReceivablesRepository& _receivables;
};

} // namespace korvel
