/*
 * Finds which product now stands for one that may have been merged away, and decides whether a new
 * merge may go ahead. The links between products are read from the audit log: mergeTargetOf gives
 * a single hop, and endOf repeats it until it reaches a live product, a medicine or a product with
 * no further merge. The kept overloads turn a refusal from endOf into an exception, while
 * mergeRefusal follows the same hops from the target in search of the duplicate. Nothing here
 * writes or caches, so each call sees the rows as stored at that moment.
 */
#include "repositories/merge_chain.h"

#include "core/catalog/product_display.h"
#include "korvel_core_sql/sql_connection.h"
#include "korvel_errors/korvel_error.h"

#include <QSet>

namespace korvel {

namespace {

QString quoted(const Product& product)
{
    return QStringLiteral("«") + ProductDisplayName::displayName(product) + QStringLiteral("»");
}

// Names only the given product, because the one it was merged into has no row left to take a name
// from.
QString removedEndMessage(const Product& given)
{
    return QStringLiteral("El producto ") + quoted(given)
        + QStringLiteral(" se unió con otro producto que ya fue eliminado; no tiene dónde registrarse.");
}

QString archivedEndMessage(const Product& given, const Product& end)
{
    return QStringLiteral("El producto ") + quoted(given) + QStringLiteral(" se unió con ") + quoted(end)
        + QStringLiteral(", que está archivado; restáuralo o usa el producto vigente.");
}

QString mergeRefusalText(const Product& duplicate, const Product& target, const QString& why)
{
    return QStringLiteral("No se puede unir ") + quoted(duplicate) + QStringLiteral(" con ") + quoted(target)
        + QStringLiteral(": ") + why;
}

} // namespace

MergeChain::MergeChain(SqlConnection& db)
    : _db(db)
{ }

// mergeTargetOf recognises older merges by this text in stored rows, so changing it would cut
// their chains.
QString MergeChain::mergedArchiveReasonPrefix()
{
    return QStringLiteral("Producto unido con ");
}

MergeChain::End MergeChain::endOf(const Product& given)
{
    // A live product comes back as the caller passed it, not as stored. A product with no stored
    // row also ends here, without a refusal.
    End end {given, std::nullopt};
    // The caller's row may have been read before the merge: the stored one says whether it was retired.
    if (!given.archived) {
        std::optional<Product> stored = productById(given.id);
        if (!stored || !stored->archived)
            return end;
        end.product = std::move(*stored);
    }
    // Starting with the given id catches circles: if A merged into B and B into A, the walk from A
    // moves to B, sees A again and stops at archived B.
    QSet<QString> visited {given.id};
    // Separates a product archived by a merge from one archived by hand, which must come back
    // without a refusal.
    bool merged = false;
    while (end.product.archived && !isMedicine(end.product.id)) {
        const std::optional<QString> keptId = mergeTargetOf(end.product.id);
        if (!keptId)
            break;
        merged = true;
        // A chain that comes back to a product it passed ends on an archived one.
        if (visited.contains(*keptId))
            break;
        std::optional<Product> kept = productById(*keptId);
        if (!kept) {
            // The product stays at the last row that could be read; the refusal is what tells the
            // caller the chain is broken.
            end.refusal = removedEndMessage(given);
            return end;
        }
        visited.insert(kept->id);
        end.product = std::move(*kept);
    }
    // If A merged into B and B was later archived by hand, one hop was taken and B is not live, so
    // writes for A are refused. An archived medicine is accepted as an end.
    if (merged && end.product.archived && !isMedicine(end.product.id))
        end.refusal = archivedEndMessage(given, end.product);
    return end;
}

Product MergeChain::kept(const Product& given)
{
    End end = endOf(given);
    if (end.refusal)
        throw StateError(*end.refusal);
    // A member of a local is copied on return unless it is moved explicitly.
    return std::move(end.product);
}

// An unknown id gives nothing, but a known product whose chain has no live end still throws.
std::optional<Product> MergeChain::kept(const QString& productId)
{
    const std::optional<Product> named = productById(productId);
    if (!named)
        return std::nullopt;
    return kept(*named);
}

std::optional<QString> MergeChain::mergeRefusal(const Product& duplicate, const Product& target)
{
    if (!productById(duplicate.id))
        return mergeRefusalText(duplicate, target, QStringLiteral("el primero ya fue eliminado."));
    const std::optional<Product> storedTarget = productById(target.id);
    if (!storedTarget)
        return mergeRefusalText(duplicate, target,
                                quoted(target) + QStringLiteral(" ya fue eliminado; elige un producto vigente."));
    // A live target ends any chain that reaches it, so its own past merges do not matter.
    if (!storedTarget->archived)
        return std::nullopt;
    // Walk the target's merges: one that reaches the duplicate would send its goods back where they came from.
    QSet<QString> visited {storedTarget->id};
    // The target is archived, so every path from here refuses; the walk only decides whether the
    // text explains the circle or just the archiving.
    std::optional<QString> next = mergeTargetOf(storedTarget->id);
    while (next && !visited.contains(*next)) {
        if (*next == duplicate.id)
            return mergeRefusalText(duplicate, *storedTarget,
                                    quoted(*storedTarget) + QStringLiteral(" ya se unió con ") + quoted(duplicate)
                                        + QStringLiteral(" y los dos quedarían archivados."));
        visited.insert(*next);
        const std::optional<Product> kept = productById(*next);
        if (!kept || !kept->archived)
            break;
        next = mergeTargetOf(kept->id);
    }
    return mergeRefusalText(duplicate, *storedTarget,
                            quoted(*storedTarget)
                                + QStringLiteral(" está archivado; restáuralo o elige un producto vigente."));
}

std::optional<Product> MergeChain::productById(const QString& productId)
{
    return _db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId});
}

bool MergeChain::isMedicine(const QString& productId)
{
    return _db.scalar(QStringLiteral("SELECT 1 FROM medicine_products WHERE product_id = ? LIMIT 1"), {productId})
        .has_value();
}

// Only the newest archiving counts: a product merged, restored and then archived by hand has no
// target, even though the older merge row is still there.
std::optional<QString> MergeChain::mergeTargetOf(const QString& productId)
{
    // The newest archiving says whether a merge retired the product; a merge names the kept product on it.
    const std::vector<std::vector<SqlValue>> archiving
        = _db.rows(QStringLiteral("SELECT related_product_id, reason FROM audit_logs WHERE entity_type = 'product'"
                                  " AND entity_id = ? AND field_name = 'archived' AND new_value = 'true'"
                                  " ORDER BY created_at DESC, rowid DESC LIMIT 1"),
                   {productId});
    if (archiving.empty())
        return std::nullopt;
    if (!archiving.front()[0].isNull())
        return archiving.front()[0].toText();
    // Without this check, a product archived by hand could be sent along an unrelated stock
    // adjustment that happens to name another product.
    if (!archiving.front()[1].toText().startsWith(mergedArchiveReasonPrefix()))
        return std::nullopt;
    // Merges written before the archiving named the kept product left it only on their stock transfer.
    const std::optional<SqlValue> kept = _db.scalar(
        QStringLiteral("SELECT related_product_id FROM audit_logs WHERE entity_type = 'product_stock'"
                       " AND entity_id = ?1 AND source_type = 'manual_adjustment' AND related_product_id <> ?1"
                       " ORDER BY created_at DESC, rowid DESC LIMIT 1"),
        {productId});
    // With no such transfer the target is unknown, and the product is treated as the end of its
    // own chain.
    if (!kept || kept->isNull())
        return std::nullopt;
    return kept->toText();
}

} // namespace korvel
