#pragma once

#include "core/utils/product_similarity.h"
#include "database/tables/product_codes_table.h"
#include "database/tables/products_table.h"
#include "database/tables/sale_modes_table.h"
#include "korvel_register_shared/pricing_method.h"
#include "korvel_register_shared/pricing_rules.h"
#include "repositories/family_sale_prices.h"
#include "repositories/product_exceptions.h"
#include "repositories/product_inputs.h"
#include "repositories/product_similarity_match.h"
#include "repositories/repository_context.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;
class InventoryRepository;
class KorvelDatabase;
class ProductSearchIndex;
class SqlConnection;

/** One entry of the catalogue snapshot that handhelds and the contingency register download. */
struct InventoryCatalogProduct
{
    Product product;
    /** The texts of the product's active codes, in table order; possibly empty. */
    QStringList codes;

    bool operator==(const InventoryCatalogProduct&) const = default;
};

/**
 * The one writer of the product catalogue: records, codes, aliases, lookup, search, prices, sale modes,
 * archive and delete. Runs on the database worker.
 *
 * Every write records its audit rows in the same transaction as the change, with the acting party of
 * the call (user and device). Errors reach the caller unchanged; ProductCodeConflict and
 * ProductHasHistoryException are its own refusals.
 */
class ProductRepository
{
public:
    ProductRepository(const RepositoryContext& context, AuditLogRepository& auditLog, InventoryRepository& inventory);
    ~ProductRepository();

    /** @name Records */
    ///@{
    /**
     * Stores a new product with the next internal code, its codes in list order, a stock row (unless its
     * own inventory mode is "shared") and a "Producto creado" audit row, all or nothing. A product of a
     * family takes the family's inventory mode; a family in mode "shared" or "detailed" imposes its
     * suggested prices. Answers the stored row. Throws ProductCodeConflict, before writing anything, when
     * one of the codes is active on a product that is not archived (the rule of addCode).
     */
    Product create(const NewProduct& product);
    /**
     * Rewrites every editable field of @p current with @p edit (the family price rule applies: a product
     * joining a family that sets prices takes them, one staying in it keeps its own unless the edit changes
     * them, and then takes the family's, so that a rename never moves a price), makes sure
     * a product that is not "shared" has a stock row and records one audit row per changed audited field.
     * A product of a family takes the family's inventory mode; one that joins a "shared" family moves its
     * own stock into the family's (as a merge would, with its two audit rows). StateError when a medicine
     * would join a "shared" family: its stock lives in its lots. UnitChangeRefusal
     * (SaleModeUnitRule::unitChangeMessage) for a new unit in which one of the product's active sale modes
     * cannot sell, and (InventoryRepository::unitChangeStockRefusal) when the product becomes counted in pieces
     * while the stock it sells from holds a fraction of one; EntryBoundError when the stock it joins would;
     * nothing is written.
     */
    void update(const Product& current, const ProductEdit& edit, const std::optional<QString>& reason = {});
    /** Switches the product on or off with its audit row; nothing when the row already has that state. */
    void setActive(const Product& product, bool active, const std::optional<QString>& reason);
    /** The product with this id, archived and inactive ones included. */
    std::optional<Product> getById(const QString& productId);
    /** "P" and the next number after the largest P-number of any product, padded to five digits. */
    QString nextInternalCode();
    ///@}

    /** @name Codes, aliases and lookup */
    ///@{
    /**
     * Adds (or reactivates and restamps) a code of the product. Throws ProductCodeConflict when the code is
     * active on another product that is not archived. A new "upc_primary" demotes the former one.
     */
    void addCode(const QString& productId, const QString& code, const QString& codeType);
    /**
     * Whether @p code (any letter case) is active on a product that is not archived, other than
     * @p productId: the conflict that addCode and create refuse.
     */
    bool codeTakenElsewhere(const QString& code, const QString& productId = {});
    /** The product's active codes, newest first. */
    std::vector<ProductCode> codes(const QString& productId);
    /** The active code texts of each of @p productIds, newest first, in one statement; products without any are absent. */
    QHash<QString, QStringList> activeCodeTexts(const QStringList& productIds);
    /** Removes the code row; removing the main barcode promotes the newest former one. */
    void deactivateCode(const ProductCode& code);
    /** Adds a search alias unless the product already has exactly this text. */
    void addAlias(const QString& alias, const QString& productId);
    /**
     * The product a scanned or typed text names: an active code (any letter case) of a product that is
     * not archived, else a non-archived product's internal code. Several matches take the oldest product.
     */
    std::optional<Product> findByCode(const QString& text);
    /** Like findByCode, skipping @p skipProductId; answers nothing on any error. */
    std::optional<Product> findProductByCodeOrBarcode(const QString& text,
                                                      const std::optional<QString>& skipProductId = {}) noexcept;
    ///@}

    /** @name Search and catalogue reads */
    ///@{
    /**
     * The product search of every picker. Blank text: every non-archived product (of the family) by
     * name. Otherwise the products whose texts, aliases, codes, category or family contain the text
     * ("%" and "_" act as wildcards, ASCII letters ignore case), ranked: exact code, exact name, code
     * prefix, name prefix, others; by lower-cased name within a rank.
     */
    std::vector<Product> search(const QString& text, const std::optional<QString>& familyId = {});
    /**
     * The first half of search() for a trimmed, non-blank @p text: the ids of the matching products, those
     * with a code that starts with the text first, unranked. Looks in the in-memory search index, which is
     * kept fresh only on the writer's connection: call it on the writer.
     */
    QStringList searchMatches(const QString& text, const std::optional<QString>& familyId = {});
    /**
     * The second half of search(): the products of @p matches (searchMatches() of @p text) that are not
     * archived, ranked as search() ranks them. Only reads, so it may run on a read connection.
     */
    std::vector<Product> rankedMatches(const QString& text, const QStringList& matches);
    /** The tables search() reads for @p text. */
    static QSet<QString> searchTables(const QString& text);
    /** Non-archived products of the category and family when given, by name. */
    std::vector<Product> getMatching(const std::optional<QString>& categoryId = {},
                                     const std::optional<QString>& familyId = {});
    /** Every non-archived product by name with its active codes. */
    std::vector<InventoryCatalogProduct> getInventoryCatalog();
    /** The number of product rows, archived ones included. */
    qint64 totalCount();
    /** Builds the in-memory search index now instead of at the first search (for instance at start-up). */
    void warmUpSearch();
    ///@}

    /** @name Duplicate detection */
    ///@{
    /**
     * The non-archived products (inactive ones included) that may describe the same article as
     * @p proposal, best first, at most @p limit, each scoring at least @p threshold. Candidates are
     * narrowed by the proposal's first two words longer than two characters in name or brand, then
     * scored in memory. A blank proposal answers nothing without reading. Writes nothing.
     */
    std::vector<ProductSimilarityMatch> findSimilarProducts(const ProductSimilarityParts& proposal,
                                                            const std::optional<QString>& excludeProductId = {},
                                                            int limit = 5, double threshold = 0.45);
    ///@}

    /** @name Archive and delete */
    ///@{
    void archive(const Product& product, const std::optional<QString>& reason);
    /** Archives the product with this id; nothing when there is none. */
    void archiveById(const QString& productId, const std::optional<QString>& reason);
    /** Restores an archived product (it stays inactive); nothing when the row is not archived. */
    void unarchive(const Product& product);
    /**
     * Deletes a product without history together with its codes, aliases, stock, sale modes, counts,
     * supplier links and client prices. Throws ProductHasHistoryException otherwise.
     */
    void deleteProduct(const Product& product, const std::optional<QString>& reason);
    /** Archived products by name. */
    std::vector<Product> archived();
    ///@}

    /** @name Review of look-alike products */
    ///@{
    /** The products saved although they looked like others, still waiting for review, oldest first. */
    std::vector<Product> watchPendingReview();
    /** The tables watchPendingReview() reads. */
    static QSet<QString> watchPendingReviewTables();
    /** Marks the product as a new article with its history row; nothing when it already is one. */
    void setReviewStatus(const Product& product);
    /** Marks every product waiting for review as a new article, without history rows. */
    void confirmAllPendingReviews();
    /**
     * Moves @p duplicate's active codes and stock to @p target (to the family's shared stock when the target
     * sells from it) and archives the duplicate, all or nothing. EntryBoundError when the stock it receives is
     * counted in pieces and would hold a fraction. Codes the target already has (ignoring case and blanks) are
     * dropped; a moved main code becomes a former one once the target has a main code. Throws ArgumentError for
     * the same product on both sides, StateError before any write when the goods would be left with no live
     * product (MergeChain::mergeRefusal), ProductCodeConflict for a code active on a third product, and
     * StateError when a medicine's stock would move without its lots.
     */
    void mergeProductIntoExisting(const Product& duplicate, const Product& target);
    ///@}

    /** @name Prices */
    ///@{
    /**
     * Writes the cost with its audit row; EntryBoundError for a cost below zero or beyond the largest amount.
     * A member of a family that sets its cost (FamilySalePrices::costSetter) holds the family's: any other new
     * cost is refused with StateError (FamilySalePrices::costSetByFamilyMessage), and nothing is written. The
     * cost of a product a merge retired is written to the live end of its merges (MergeChain); a chain that
     * ends on an archived or deleted product is refused with its StateError.
     */
    void updateCostPrice(const Product& named, qint64 costPriceCents, const std::optional<QString>& reason);
    /**
     * Writes both prices when either differs, with "Actualización desde entrada de inventario" rows. A member
     * of a family that sets its price (FamilySalePrices::priceSetter) sells at the family's price: any new sale
     * price other than the family's is refused with StateError (FamilySalePrices::setByFamilyMessage), and
     * nothing is written; so is a new cost other than the family's when the family sets the cost too. EntryBoundError
     * for a price below zero or too large. The prices of a merged duplicate are written to the live end of its
     * merges (MergeChain::kept), which refuses a chain that ends on an archived or deleted product.
     */
    void updateInventoryPrices(const Product& product, qint64 salePriceCents, std::optional<qint64> costPriceCents);
    /**
     * The name of the family that sets @p product's sale price, when one does; see updateInventoryPrices.
     * For a merged duplicate, the family of the product that holds its goods (where its prices are written).
     */
    std::optional<QString> priceSetterName(const Product& product);
    /**
     * The name of the family that sets @p product's cost, when one does; see updateInventoryPrices. For a
     * merged duplicate, the family of the product that holds its goods (where its cost is written).
     */
    std::optional<QString> costSetterName(const Product& product);
    /** The sale prices that families impose on their members now. */
    FamilySalePrices familySalePrices();
    /**
     * Recomputes the sale price of each listed product with a purchase price (at least 1 cent) from its
     * margin (FamilySalePrices::marginPrice: a member of a family that imposes its price keeps the
     * family's), all or nothing. Throws ArgumentError at the first invalid margin. Answers how many changed.
     */
    int applyMarginToProducts(const std::function<double(qint64)>& marginForCost, PricingMethod method,
                              const std::vector<Product>& products, const std::optional<QString>& reason,
                              const AutoRoundingConfig& rounding);
    ///@}

    /** @name Sale modes */
    ///@{
    /**
     * Stores a sale mode of the product with its audit row. The quantities it sells are held to
     * SaleModeUnitRule in the product's unit: EntryBoundError for a fraction of a piece, for a presentation of a
     * product sold by the piece without a whole quantity above 0 and for a sale by amount of such a product; a
     * near-whole amount stored as its whole number. EntryBoundError for a price below zero or too large.
     */
    SaleMode addSaleMode(const NewSaleMode& mode);
    void deactivateSaleMode(const SaleMode& mode);
    /** The product's active sale modes by sort order, then creation. */
    std::vector<SaleMode> saleModes(const QString& productId);
    /**
     * Every product's active sale modes, each product's as saleModes() gives them, in one statement: for a
     * read of the whole catalogue, where asking product by product searched the table once per product.
     */
    QHash<QString, std::vector<SaleMode>> saleModesByProduct();
    /** Replaces the product's wholesale rule; absent or non-positive values only clear it. */
    void replaceWholesaleThresholdRule(const QString& productId, std::optional<double> minimumQuantity,
                                       std::optional<qint64> wholesalePriceCents);
    /** Gives each listed product with a wholesale price the rule "Mayoreo por kg"; answers how many. */
    int applyWholesaleThresholdRule(const std::vector<Product>& products, double minimumQuantity);
    ///@}

private:
    SqlConnection& db();
    void recordProductChange(const QString& productId, const QString& field, const std::optional<QString>& oldValue,
                             const std::optional<QString>& newValue, const std::optional<QString>& reason,
                             const std::optional<QDateTime>& at = {});
    void writeSalePrice(const Product& product, qint64 salePriceCents, const std::optional<QString>& reason,
                        const QDateTime& at);
    /** The sale price a receipt or a quick change may write for @p product; see updateInventoryPrices. */
    qint64 memberSalePrice(const Product& product, qint64 salePriceCents);
    /** The cost a receipt or a supplier's catalogue may write for @p product; see updateCostPrice. */
    std::optional<qint64> memberCostPrice(const Product& product, std::optional<qint64> costPriceCents);
    void writeArchive(const QString& productId, const std::optional<QString>& reason);
    /** Refuses (EntryBoundError) taking @p product out of a shared stock it would leave with a fraction of a piece. */
    void requireLeavesPoolWhole(const Product& product);
    void moveCodesForMerge(const Product& duplicate, const Product& target);
    void moveStockForMerge(const Product& duplicate, const Product& target);
    /** Moves the product's own stock into the shared stock of the family it joins. */
    void poolOwnStock(const Product& product, const QString& familyId);
    std::optional<Product> findByCodeRows(const QString& normalized, const std::optional<QString>& skipProductId);
    std::vector<Product> productsByIds(const QStringList& ids);
    void deactivateWholesaleRules(const QString& productId);
    SaleMode insertSaleMode(const NewSaleMode& mode);
    /** Throws UnitChangeRefusal(SaleModeUnitRule::unitChangeMessage()) naming an active mode that cannot sell in @p unit. */
    void requireModesFitUnit(const QString& productId, const QString& unit);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
    InventoryRepository& _inventory;
    std::unique_ptr<ProductSearchIndex> _searchIndex;
};

} // namespace korvel
