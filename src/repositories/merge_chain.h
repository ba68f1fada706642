#pragma once

#include "database/tables/products_table.h"

#include <QString>
#include <optional>

namespace korvel {

class SqlConnection;

/**
 * Follows the merges that retired a product to the product that stands for it now. A merge archives the
 * duplicate and names the kept product on its archiving row; the kept product may later be merged away too,
 * archived or deleted. A document, register or phone older than a merge still names the duplicate: every
 * write of a line, a stock move or a cost for a product asks here which product it is for, so the history
 * lands on the live end of the chain and never on an archived row.
 *
 * A product archived by the owner without a merge has no chain: it is its own end. A lot-controlled
 * medicine keeps its lots where the merge left them, so a chain stops at a medicine.
 */
class MergeChain
{
public:
    /** Where the chain of one product ends. */
    struct End
    {
        /** The last product reached: the given one when no merge retired it. */
        Product product;
        /**
         * Set when a merge retired the given product and its chain ends on no live product (an archived or a
         * deleted one): the Spanish refusal, naming the given product and why.
         */
        std::optional<QString> refusal;
    };

    explicit MergeChain(SqlConnection& db);

    /** The end of the chain of @p given; reads only. */
    End endOf(const Product& given);

    /** The product a write naming @p given is for. Throws StateError(End::refusal) when it has none. */
    Product kept(const Product& given);
    /** The same by id; nothing when no product has @p productId. */
    std::optional<Product> kept(const QString& productId);

    /**
     * Why a merge of @p duplicate into @p target would leave the goods of both with no live product, or nothing
     * when it may go ahead: the duplicate or the target no longer stored, the target archived (by hand or by a
     * merge), or the target's merges ending at the duplicate, which a merge would close into a circle. Reads
     * the stored rows: the caller's may be older than a merge. The text is Spanish and names both products.
     */
    std::optional<QString> mergeRefusal(const Product& duplicate, const Product& target);

    /** The reason of the archiving row a merge writes, before the kept product's name. */
    static QString mergedArchiveReasonPrefix();

private:
    std::optional<QString> mergeTargetOf(const QString& productId);
    std::optional<Product> productById(const QString& productId);
    bool isMedicine(const QString& productId);

    SqlConnection& _db;
};

} // namespace korvel
