#pragma once

#include "database/tables/families_table.h"
#include "database/tables/family_stock_table.h"
#include "database/tables/product_stock_table.h"
#include "database/tables/products_table.h"
#include "korvel_register_shared/entry_bounds.h"
#include "repositories/negative_stock_item.h"
#include "repositories/product_with_stock.h"
#include "repositories/repository_context.h"
#include "repositories/selling_stock.h"
#include "repositories/stock_place.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace korvel {

class AuditLogRepository;
class KorvelDatabase;

/** The optional parts of one stock move; unset device and user come from the acting party. */
struct StockMoveOptions
{
    std::optional<QString> deviceId;
    std::optional<QString> userId;
    /** Defaults to InventoryMovementTypes::fallback of the reason and the delta. */
    std::optional<QString> movementType;
    /** Defaults to InventorySourceTypes::forMovement of the movement type. */
    std::optional<QString> sourceType;
    std::optional<QString> sourceId;
    std::optional<QString> sourceFolio;
    std::optional<QString> unitSnapshot;
    std::optional<qint64> costBeforeCents;
    std::optional<qint64> costAppliedCents;
    std::optional<qint64> costAfterCents;
    /** Set on moves the system makes because of another document (sales, cancellations, returns). */
    bool automatic = false;
    /** Lifts the negative-stock rule: the sale path when negative inventory is allowed, and goods given back. */
    bool allowNegative = false;
    /**
     * Lets the move touch a lot-controlled medicine (the medicine lot operations), or skips the check for
     * a caller that has just found, in the same transaction, that the product is none. It speaks of the
     * product named only: a product a merge sends the goods on to is always asked.
     */
    bool allowMedicine = false;
    /** The member product on whose behalf a family's shared stock moves (family moves only). */
    std::optional<QString> relatedProductId;
    /**
     * Set to the product a sale takes: a move that would leave less than nothing is refused with the
     * "Sólo hay ..." or "... no tiene existencia." message of the product that holds the stock (StockPlace),
     * checked against the stock the move reads, instead of the general negative-stock message.
     */
    std::optional<Product> shortageOf;
};

/** Where one product's stock goes when it is emptied into another product (a merge) or into its family's pool. */
struct StockTransfer
{
    /** The product whose own stock is emptied. */
    QString fromProductId;
    /** The product that receives it: its family's shared stock when it sells from that, else its own. */
    QString toProductId;
    /** Reason of the row that empties the source. */
    QString outReason;
    /** Reason of the row that fills the destination. */
    QString inReason;
    /** The related product named on the source's row. */
    std::optional<QString> outRelatedProductId;
};

/** Goods a document gave back that did not go back into the stock, and why (a Spanish sentence). */
struct StockNotRestored
{
    /** The shown name of the product the document names. */
    QString productName;
    /** In the product's unit. */
    double quantity = 0;
    QString why;
};

/**
 * The one path through which stock moves. Every move of a product's goods and every check of what may be
 * sold first asks where those goods are counted (stockPlaceOf: the product a merge sent a duplicate's stock
 * to, then the stock that product sells from), so that a document or a phone that still names a merged
 * duplicate reaches the stock on the shelf. Each move reads the quantity, applies the negative-stock rule
 * (a result below -0.000001 is refused), writes the new quantity with one stock audit row and, when stock
 * was added, reactivates an inactive product that is not archived, all in one transaction (a savepoint
 * inside the caller's). Quantities are reals in the product's unit; a product without a stock row has 0.
 * A product that sells from its family's shared stock (mode "shared" with a family) moves that stock, never
 * a row of its own. No move by a delta is larger than MaximumMove, and no stock that is not finite is ever
 * written.
 */
class InventoryRepository
{
public:
    /** Quantities closer than this are equal. */
    static constexpr double Tolerance = 0.000001;

    /** The largest quantity one move may carry, in the product's unit: what the stock dialog accepts. */
    static constexpr double MaximumMove = EntryBounds::MaximumQuantity;

    InventoryRepository(const RepositoryContext& context, AuditLogRepository& auditLog);

    /**
     * True when @p quantity may be moved at once: finite and not larger than MaximumMove either way.
     * Paths that skip a bad entry instead of failing ask this before they move.
     */
    static bool isAcceptedMove(double quantity);
    /** The Spanish refusal of a move larger than MaximumMove. */
    static QString tooLargeMoveMessage();
    /** What a batch or a receipt says of one product's quantity that the stock refused, and @p why. */
    static QString quantityNotAppliedMessage(const QString& productName, const QString& why);

    /**
     * Moves @p delta (negative takes stock out) into the stock the product's goods are counted in
     * (stockPlaceOf): the holder's own stock, or its family's shared stock (with the holder as related
     * product). Throws ArgumentError for a delta that is not an accepted move or a result that is not
     * finite, StateError for a lot-controlled medicine without allowMedicine, an id that names no product or
     * a product merged into one no longer kept (MergeChain), and InsufficientInventoryException when the result would
     * be negative. Every move that does not follow a document (a sale, its cancellation, a return, a layaway, all
     * marked by their source type or as automatic) nor a medicine's lots (allowMedicine) is held to
     * SaleQuantityRule::requireStockFitsUnit: a fraction of goods sold by the piece is refused, a near-whole amount
     * moves as the whole number it stands for. A failure writes nothing.
     */
    void adjustProductStock(const QString& productId, const QString& reason, double delta,
                            const StockMoveOptions& options = {});

    /**
     * Moves @p delta into the shared stock ("bag") of a family, creating the bag on its first move, with
     * the stock audit row (entity "family_stock"). A positive delta activates relatedProductId, or without
     * it every inactive product of the family. Same failures as adjustProductStock, without the medicine
     * rule; a move that follows no document is held to poolQuantity (whole pieces for a pool of pieces).
     * Runs inside the caller's transaction when there is one.
     */
    void adjustFamilyStock(const QString& familyId, const QString& reason, double delta,
                           const StockMoveOptions& options = {});

    /**
     * Receives goods for several members of a family at once, in the order given: each entry is received
     * as adjustProductStock receives it (into the stock the product sells from, its family's shared stock
     * when the family became shared meanwhile) with a "receipt" audit row ("Entrada de inventario por
     * familia"); entries of 0 are skipped. One transaction: any entry adjustProductStock refuses (a
     * lot-controlled medicine, a quantity that may not move) or a database failure stores no entry at all.
     */
    void addFamilyDetailedInventory(const std::vector<std::pair<QString, double>>& quantities,
                                    const StockMoveOptions& options = {});

    /**
     * The family's stock by its mode: the bag of a "shared" family, otherwise the sum of the own stock of
     * its members that are not archived. Watch familyQuantityTables().
     */
    double watchFamilyQuantity(const Family& family);
    static QSet<QString> familyQuantityTables()
    {
        return {QStringLiteral("family_stock"), QStringLiteral("product_stock"), QStringLiteral("products")};
    }

    /**
     * Every family's stock by family id, each as watchFamilyQuantity reads it, in one statement: the
     * members are summed by family through the index on products.family_id, so a change re-reads the
     * stock rows of family members once, not once per family. Watch familyQuantitiesTables().
     */
    QHash<QString, double> watchFamilyQuantities();
    static QSet<QString> familyQuantitiesTables()
    {
        QSet<QString> tables = familyQuantityTables();
        tables.insert(QStringLiteral("families"));
        return tables;
    }

    /** The family's members that are not archived with the stock each sells from, by name (byte order). */
    std::vector<ProductWithStock> watchFamilyMembers(const QString& familyId);
    static QSet<QString> familyMembersTables() { return SellingStock::tables(); }

    /**
     * Sets the stock the product's goods are counted in (stockPlaceOf) to a counted @p quantity with an
     * "adjustment_in" audit row, "adjustment_out" when the count is lower: a product that sells from its
     * family's shared stock sets that stock (the count of the family). A count is what was found, so it has no upper
     * limit (as the stock dialog's exact mode). Throws ArgumentError "La cantidad de inventario es inválida." for a
     * quantity that is not finite or below 0, StateError for a lot-controlled medicine, a missing product or one merged
     * into a product no longer kept, and the
     * refusal of SaleQuantityRule::requireStockFitsUnit for a fraction of goods sold by the piece (a near-whole count
     * is stored as the whole number it stands for); a failure writes nothing. A quantity above 0 reactivates an
     * inactive product.
     */
    void setProductStockExact(const QString& productId, double quantity, const QString& reason,
                              const StockMoveOptions& options = {});

    /**
     * Sets a family's shared stock to a counted @p quantity, as setProductStockExact does for a member
     * (options.relatedProductId names it and is reactivated by a count above 0). Throws ArgumentError for
     * a quantity that is not finite or below 0, and EntryBoundError for a fraction of a pool of pieces
     * (poolQuantity); runs inside the caller's transaction when there is one.
     */
    void setFamilyStockExact(const QString& familyId, double quantity, const QString& reason,
                             const StockMoveOptions& options = {});

    /**
     * Every product stock and family bag below -0.000001, sorted by lower-cased name (code unit order).
     * Watch negativeStockTables().
     */
    std::vector<NegativeStockItem> watchNegativeStock();
    static QSet<QString> negativeStockTables()
    {
        return {QStringLiteral("products"), QStringLiteral("product_stock"), QStringLiteral("families"),
                QStringLiteral("family_stock")};
    }

    /**
     * Sets every product stock and family bag below -0.000001 to 0, each with its audit row, in one
     * transaction. Answers how many were set.
     */
    int resetNegativeStockToZero(const StockMoveOptions& options = {});

    /** The refusal of a fraction of a shared stock whose every member is sold by the piece. */
    static QString poolOfPiecesMessage();
    /**
     * The refusal of a change that would leave stock counted in pieces with a fraction: it names the stock
     * to set whole first (@p holder, a product's name in «» or the family's shared stock), what it holds,
     * and @p why it must be whole.
     */
    static QString wholeStockFirstMessage(const QString& holder, double quantity, const QString& why);
    /** True when goods of @p itemType sold in @p unit are counted in whole pieces. */
    static bool countedInPieces(const QString& itemType, const QString& unit);

    /**
     * Why @p product cannot become @p itemType sold in @p unit (counted in whole pieces) while selling from
     * the shared stock of @p poolFamilyId (nothing: its own stock): the stock it would sell from holds a
     * fraction of a piece (its own stock, joining the pool with it included, or a pool whose every member would
     * then be counted in pieces). Nothing when the stock is whole or the product is not counted in pieces.
     */
    std::optional<QString> unitChangeStockRefusal(const Product& product, const QString& itemType,
                                                  const QString& unit, const std::optional<QString>& poolFamilyId);
    /**
     * Why @p product may not stop selling from its family's shared stock (archived, merged away, moved out of
     * the family): every member left is counted in whole pieces and the stock holds a fraction of one.
     * Nothing when the stock stays as it is counted now or is whole.
     */
    std::optional<QString> leavingPoolRefusal(const Product& product);

    /** The quantity of a family's shared stock, 0 while the family has no bag; watch sharedFamilyBagTables(). */
    double watchSharedFamilyBag(const QString& familyId);
    static QSet<QString> sharedFamilyBagTables() { return {QStringLiteral("family_stock")}; }

    /** The quantity of the product's own stock row, 0 without one; see getStockQuantity for what it sells from. */
    double getProductQuantity(const QString& productId);

    /**
     * The stock the product sells from (SellingStock): its family's shared stock when it draws from it,
     * else its own; 0 while that stock has no row. Medicine lots and services are not looked at; see
     * getSellableQuantity. Watch SellingStock::tables().
     */
    double getStockQuantity(const QString& productId);
    /** The same for the stock the product's goods are counted in: a merged duplicate's is its holder's. */
    double getStockQuantity(const Product& product);
    /** getStockQuantity of each of @p productIds in one statement; unknown products are absent. */
    QHash<QString, double> getStockQuantities(const QStringList& productIds);

    /**
     * The family whose shared stock the product sells from (mode "shared" with a family), or nothing when
     * the product keeps its own stock.
     */
    std::optional<QString> sharedFamilyOf(const QString& productId);

    /**
     * Empties the source's own stock into the destination (see StockTransfer), with one audit row on each
     * side, both "manual_adjustment". A source at 0 moves nothing. Neither the negative-stock rule nor the
     * size of one move applies: the quantity is already the shop's and only changes place. Throws
     * StateError when either product is a lot-controlled medicine, ArgumentError when the destination
     * would not stay finite and EntryBoundError (wholeStockFirstMessage) when the destination is counted in
     * pieces and would hold a fraction of one (the stock of a product sold in bulk merged into one sold by the
     * piece), nothing written; runs in the caller's transaction when there is one. Answers the quantity moved.
     */
    double transferOwnStock(const StockTransfer& transfer);

    /**
     * What assigning @p product to a shared family does with its own stock: moved into the family's pool
     * (@p familyName names it on the rows), as transferOwnStock. The product already sells from the pool.
     */
    double poolOwnStock(const Product& product, const QString& familyName);

    /**
     * Moves @p delta of the goods of @p product, a row the caller has just read (a sale, a return, a
     * cancellation, a layaway), as adjustProductStock moves them: into the stock they are counted in
     * (stockPlaceOf). Throws what adjustProductStock throws, except that goods a document gives back (a positive
     * @p delta) are never refused by the stock: the negative-stock rule does not hold them, they move nowhere for a
     * product merged into one no longer kept, and only up to MaximumMove for a stock near or past it; a "stock" row on
     * @p product notes what stayed out, the document (its refund) goes on, and the answer says what stayed out and why.
     * Nothing when all moved.
     */
    std::optional<StockNotRestored> moveSellableStock(const Product& product, const QString& reason, double delta,
                                                      const StockMoveOptions& options);

    /**
     * Where the goods of @p product are counted: the product whose stock stands for its own (itself, or,
     * while a merge keeps it archived, the product the merge sent its stock to, followed through later
     * merges of that one; a lot-controlled medicine keeps its lots), and the family pool that holder sells
     * from, if any (SellingStock).
     */
    StockPlace stockPlaceOf(const Product& product);

    /**
     * The product a line naming @p productId sells, or nothing when no product has that id: the product
     * itself, or, for a duplicate a merge archived, the live end of its merges (MergeChain::kept), whose
     * price and cost the line takes. Throws StateError when that chain ends on an archived or deleted product.
     */
    std::optional<Product> productToSell(const QString& productId);

    /** The reason of the archiving row a merge writes, before the kept product's name. */
    static QString mergedArchiveReasonPrefix();

    /**
     * What may be sold now of the goods of @p product, read at the product that holds them (stockPlaceOf):
     * infinite for items that are not physical; for a medicine, its good lots not expired before today; for
     * a product of a shared family, the family's stock; else its own stock.
     */
    double getSellableQuantity(const Product& product);

    /**
     * Completes when @p quantity may be sold. Throws ArgumentError "La cantidad debe ser mayor que cero."
     * for a quantity that is not finite or not above zero, and InsufficientInventoryException with the
     * "Sólo hay ..." or "... no tiene existencia." message of the product that holds the stock when more is
     * asked than there is.
     */
    void ensureSellableQuantity(const Product& product, double quantity);

    /** Runs @p action in one transaction: every write it made is undone when it throws. */
    template <typename Action> auto runAtomically(Action&& action);

private:
    static void requireSaleQuantity(double quantity);
    /** Throws the shortage message of ensureSellableQuantity() when @p quantity exceeds @p available. */
    static void refuseShortage(const Product& product, double quantity, double available);
    /** Refuses a move of @p delta from @p before that would leave less than nothing, unless options allow it. */
    static void refuseBelowZero(double before, double delta, const StockMoveOptions& options);
    QString deviceFor(const StockMoveOptions& options) const;
    QString userFor(const StockMoveOptions& options) const;
    bool isMedicine(const QString& productId);
    /** Switches an inactive product on; an archived one stays as it is. */
    void activateIfNeeded(const QString& productId, const StockMoveOptions& options);
    void activateFamilyMembers(const QString& familyId, const StockMoveOptions& options);
    void recordStockMove(const QString& entityId, const QString& entityType, double before, double after,
                         const QString& reason, const StockMoveOptions& options);
    double medicineSellableQuantity(const QString& productId);
    void refuseMedicine(const QString& productId);
    /** Writes @p after into the product's stock row, creating the row when it has none. */
    void writeProductQuantity(const std::optional<ProductStockData>& row, const QString& productId, double after);
    std::optional<ProductStockData> productStockRow(const QString& productId);
    /** Writes @p after into the family's shared stock, creating it when it has none. */
    void writeFamilyQuantity(const std::optional<FamilyStockData>& row, const QString& familyId, double after);
    std::optional<FamilyStockData> familyStockRow(const QString& familyId);
    std::optional<Product> productById(const QString& productId);
    /** The product whose stock stands for @p product's (see stockPlaceOf). */
    Product stockHolderOf(const Product& product);
    /** The stock @p holder's goods are counted in: its own, or its family's shared stock. */
    StockPlace placeOf(Product holder);
    /**
     * stockPlaceOf for a write: throws StateError (MergeChain) when a merge retired @p product and its chain
     * ends on no live product, so nothing is moved onto an archived or deleted product's row.
     */
    StockPlace writablePlaceOf(const Product& product);
    /** Notes on @p product that @p quantity a document gave back had no stock to go to, and @p why. */
    StockNotRestored recordStockNotRestored(const Product& product, const QString& reason, double quantity,
                                            const QString& why, const StockMoveOptions& options);
    /** The quantity held at @p place now, 0 while it has no row. */
    double quantityAt(const StockPlace& place);
    /** getSellableQuantity() of a product that holds its own goods. */
    double sellableQuantityAt(const Product& holder);
    /** Moves @p delta at @p place, the place of @p product, with the rules of adjustProductStock. */
    void moveAt(const StockPlace& place, const Product& product, const QString& reason, double delta,
                StockMoveOptions options);
    /**
     * @p quantity of the shared stock of @p familyId: a pool whose every member that is not archived is sold
     * by the piece moves in whole pieces (a near-whole amount is its whole number; a fraction throws
     * EntryBoundError(poolOfPiecesMessage())); a pool with a member sold in bulk, or without members, keeps it.
     */
    double poolQuantity(const QString& familyId, double quantity);
    /** How poolOfPieces() counts the member it is told of, whether it is a member yet or not. */
    enum class ChangedMember
    {
        SoldInBulk,
        SoldInPieces,
        Leaves,
    };
    /**
     * Whether the shared stock of @p familyId is counted in whole pieces: every member that is not archived is
     * (with @p changed counted as @p as says), and there is one.
     */
    bool poolOfPieces(const QString& familyId, const std::optional<QString>& changed = std::nullopt,
                      ChangedMember as = ChangedMember::SoldInBulk);
    /** What names the shared stock of @p familyId in messages: "el inventario compartido de «name»". */
    QString poolHolderText(const QString& familyId);
    /** Refuses a transfer that would leave @p after, a fraction, in a destination counted in pieces. */
    [[noreturn]] void refuseFractionTransferred(const StockTransfer& transfer, double moved, double before,
                                                const QString& destination, const QString& why);
    /** Moves @p delta in the product's own stock row, inside the caller's transaction. */
    void moveOwnStock(const QString& productId, const QString& reason, double delta, const StockMoveOptions& options);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
};

} // namespace korvel

#include "database/korvel_database.h"

namespace korvel {

template <typename Action> auto InventoryRepository::runAtomically(Action&& action)
{
    return _database.connection().transaction(std::forward<Action>(action));
}

} // namespace korvel
