#pragma once

#include "core/medicine/medicine_expiry_urgency.h"
#include "database/tables/medicine_batches_table.h"
#include "database/tables/products_table.h"
#include "korvel_errors/korvel_error.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;
class InventoryRepository;
class KorvelDatabase;
struct RepositoryContext;

/** A medicine operation that cannot be done; its Spanish message is shown unchanged. */
class MedicineStockException : public KorvelError
{
public:
    using KorvelError::KorvelError;
};

/** One medicine as the medicines list shows it. */
struct MedicineWithBatches
{
    Product product;
    /** Its lots that still hold more than 0.000001 units, earliest expiry first. */
    std::vector<MedicineBatch> batches;

    /** Units in the listed lots, defective and expired ones included. */
    double quantity() const;

    bool operator==(const MedicineWithBatches&) const = default;
};

/** A lot that expires within the alert window or has expired. */
struct MedicineExpiryAlert
{
    Product product;
    MedicineBatch batch;
    /** Whole days from the start of today to the expiry day: 0 expires today, negative has expired. */
    int daysLeft = 0;

    MedicineExpiryUrgency urgency() const { return medicineExpiryUrgency(daysLeft); }

    bool operator==(const MedicineExpiryAlert&) const = default;
};

/**
 * Medicines: products whose stock lives in lots with an expiry day. A medicine's product_stock row always
 * equals the total of its lots, because every lot change moves it through
 * InventoryRepository::adjustProductStock with allowMedicine on.
 *
 * Writes name the acting user and device of the context (see RepositoryRunner).
 */
class MedicineRepository
{
public:
    MedicineRepository(const RepositoryContext& context, InventoryRepository& inventory, AuditLogRepository& auditLog);

    /**
     * Makes @p product a medicine; an existing medicine keeps its row unchanged. Throws
     * MedicineStockException for a product that is not physical or keeps its stock in its family.
     */
    void registerMedicine(const Product& product);
    bool isMedicine(const QString& productId);

    /**
     * Receives @p quantity units of lot @p lotNumber (trimmed) expiring on the day of @p expiresAt, in one
     * transaction: the medicine row, the lot (added to an existing one with the same number and day, whose
     * defective flag stays), the stock and an audit row. A box sold by the piece is received in whole boxes
     * (SaleQuantityRule: a near-whole amount is its whole number). Throws MedicineStockException for an empty
     * lot number, a quantity not above zero, a fraction of a box sold by the piece, or a product that cannot be
     * a medicine.
     */
    void receiveBatch(const Product& product, const QString& lotNumber, const QDateTime& expiresAt, double quantity);

    /**
     * Takes @p quantity of a sale line out of the usable lots (not defective, expiring today or later),
     * earliest expiry first, then in receipt order, recording an allocation per lot for @p saleItemId, and
     * moves the stock by -quantity with @p reason. Opens no transaction: it runs inside the caller's, so a
     * later failure of the sale undoes it.
     *
     * Returns false, writing nothing, when the product is not a medicine. Throws MedicineStockException,
     * before any write, when the usable lots hold less than the quantity (0.000001 of tolerance) or the
     * quantity is not above zero; stock failures of the inventory pass through.
     */
    bool consumeForSale(const Product& product, double quantity, const QString& saleItemId, const QString& reason);

    /**
     * Gives up to @p quantity of a sale line back to the lots it came from, in consumption order, whatever
     * their state now, and moves the stock by what came back. Opens no transaction, like consumeForSale.
     * Returns false, writing nothing, when the line has no lot allocation (the caller moves the stock
     * itself); true otherwise, also when nothing was left to give back.
     */
    bool restoreSaleItem(const QString& productId, const QString& saleItemId, double quantity, const QString& reason);

    /**
     * Marks @p batch (as the caller read it) defective or releases it, with its audit row, in one
     * transaction. No stock moves. Throws StateError when the lot no longer exists.
     */
    void setDefective(const MedicineBatch& batch, bool defective);

    /**
     * The medicines that are not archived, by name, each with its lots holding stock. A non-empty
     * @p search (trimmed) keeps the medicines whose name, brand or internal code contains it, with all
     * their lots, and those with a lot number containing it, with only those lots.
     */
    std::vector<MedicineWithBatches> all(const QString& search = {});
    /** The tables all() and expiryAlerts() read. */
    static QSet<QString> watchedTables();

    /**
     * The lots of all() that expire within 90 days of the start of @p now's day (the current time when
     * empty) or have expired, defective ones included, earliest expiry first.
     */
    std::vector<MedicineExpiryAlert> expiryAlerts(const std::optional<QDateTime>& now = std::nullopt);

private:
    std::vector<MedicineBatch> usableBatches(const QString& productId);
    void adjustStock(const QString& productId, const QString& reason, double delta);
    QDateTime now() const;

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    InventoryRepository& _inventory;
    AuditLogRepository& _auditLog;
};

} // namespace korvel
