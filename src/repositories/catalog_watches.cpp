/*
 * Turns catalogue reads into live queries for screens. A provider function pairs the names of the
 * tables a read depends on with a lambda that does the read through Repositories, and hands both
 * to RepositoryRunner::watch together with the receiver and the callbacks. The table set decides
 * when the read runs again, so it has to cover what the lambda reads. History and kardex watches
 * can also be pointed at a new key, and the start and the repoint share one query builder. Product
 * search goes through PausedSearch instead, with a new query and table set for each text.
 */
#include "repositories/catalog_watches.h"

#include "repositories/audit_log_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"

namespace korvel {

namespace {

const QString productsTable = QStringLiteral("products");

// Builds the history read for productHistoryProvider and repointProductHistory, so a repointed
// list reads exactly as a new one would. The key is captured by value because the query runs
// later, and again after writes, when the caller's key may be gone.
std::function<std::vector<ProductAuditEntry>(Repositories&)> historyQuery(const ProductHistoryKey& key)
{
    return [key](Repositories& r) {
        return r.auditLog().watchProductHistory(key.productId, key.familyId, key.prices, key.from, key.to);
    };
}

// The kardex counterpart of historyQuery, with the key copied for the same reason. A field added
// to ProductKardexKey has to be passed on here too, or two unequal keys would read the same rows.
std::function<std::vector<KardexEntry>(Repositories&)> kardexQuery(const ProductKardexKey& key)
{
    return [key](Repositories& r) {
        return r.auditLog().watchProductKardex(key.productId, key.familyId, key.from, key.to);
    };
}

} // namespace

WatchQuery<std::optional<Product>>* productByIdProvider(RepositoryRunner& runner, QObject* receiver,
                                                        const QString& productId,
                                                        std::function<void(const std::optional<Product>&)> onResult,
                                                        ErrorSink onError)
{
    // The lambda copies productId, as it outlives this call and the reference may not. A missing
    // product is an ordinary result: onResult gets an empty optional.
    return runner.watch<std::optional<Product>>(
        {productsTable}, receiver, [productId](Repositories& r) { return r.products().getById(productId); },
        std::move(onResult), std::move(onError));
}

WatchQuery<std::vector<ProductCode>>*
productCodesProvider(RepositoryRunner& runner, QObject* receiver, const QString& productId,
                     std::function<void(const std::vector<ProductCode>&)> onResult, ErrorSink onError)
{
    // Only product_codes is watched, so a write that touches just the products row does not run
    // this read again.
    return runner.watch<std::vector<ProductCode>>(
        {QStringLiteral("product_codes")}, receiver,
        [productId](Repositories& r) { return r.products().codes(productId); }, std::move(onResult),
        std::move(onError));
}

WatchQuery<std::vector<SaleMode>>* productSaleModesProvider(RepositoryRunner& runner, QObject* receiver,
                                                            const QString& productId,
                                                            std::function<void(const std::vector<SaleMode>&)> onResult,
                                                            ErrorSink onError)
{
    return runner.watch<std::vector<SaleMode>>(
        {QStringLiteral("sale_modes")}, receiver,
        [productId](Repositories& r) { return r.products().saleModes(productId); }, std::move(onResult),
        std::move(onError));
}

WatchQuery<std::vector<Product>>* familyProductsProvider(RepositoryRunner& runner, QObject* receiver,
                                                         const QString& familyId,
                                                         std::function<void(const std::vector<Product>&)> onResult,
                                                         ErrorSink onError)
{
    // Uses the same search() as the pickers but without a text, which leaves the family as the
    // only filter.
    return runner.watch<std::vector<Product>>(
        {productsTable}, receiver, [familyId](Repositories& r) { return r.products().search(QString(), familyId); },
        std::move(onResult), std::move(onError));
}

WatchQuery<qint64>* totalProductsCountProvider(RepositoryRunner& runner, QObject* receiver,
                                               std::function<void(const qint64&)> onResult, ErrorSink onError)
{
    return runner.watch<qint64>(
        {productsTable}, receiver, [](Repositories& r) { return r.products().totalCount(); }, std::move(onResult),
        std::move(onError));
}

WatchQuery<std::vector<Product>>* pendingProductReviewsProvider(
    RepositoryRunner& runner, QObject* receiver, std::function<void(const std::vector<Product>&)> onResult,
    ErrorSink onError)
{
    // The repository names the tables itself, so a change to what watchPendingReview() reads is
    // made in one place and this watch follows.
    return runner.watch<std::vector<Product>>(
        ProductRepository::watchPendingReviewTables(), receiver,
        [](Repositories& r) { return r.products().watchPendingReview(); }, std::move(onResult), std::move(onError));
}

WatchQuery<std::vector<Product>>* archivedProductsProvider(RepositoryRunner& runner, QObject* receiver,
                                                           std::function<void(const std::vector<Product>&)> onResult,
                                                           ErrorSink onError)
{
    return runner.watch<std::vector<Product>>(
        {productsTable}, receiver, [](Repositories& r) { return r.products().archived(); }, std::move(onResult),
        std::move(onError));
}

WatchQuery<double>* productQuantityProvider(RepositoryRunner& runner, QObject* receiver, const QString& productId,
                                            std::function<void(const double&)> onResult, ErrorSink onError)
{
    // The tables come from SellingStock, not from a literal here. Should getStockQuantity() read a
    // table missing from that set, the shown quantity would go stale after writes to it.
    return runner.watch<double>(
        SellingStock::tables(), receiver,
        [productId](Repositories& r) { return r.inventory().getStockQuantity(productId); }, std::move(onResult),
        std::move(onError));
}

WatchQuery<std::vector<ProductAuditEntry>>*
productHistoryProvider(RepositoryRunner& runner, QObject* receiver, const ProductHistoryKey& key,
                       std::function<void(const std::vector<ProductAuditEntry>&)> onResult, ErrorSink onError)
{
    return runner.watch<std::vector<ProductAuditEntry>>(AuditLogRepository::productHistoryTables(), receiver,
                                                        historyQuery(key), std::move(onResult), std::move(onError));
}

// Hands over only tables and query: the receiver and callbacks given to productHistoryProvider
// stay with the watch. Keys are not compared here, so a caller that wants to skip an unchanged key
// does so itself with operator==.
void repointProductHistory(RepositoryRunner& runner, WatchQuery<std::vector<ProductAuditEntry>>& watch,
                           const ProductHistoryKey& key)
{
    runner.rewatch(watch, AuditLogRepository::productHistoryTables(), historyQuery(key));
}

WatchQuery<std::vector<KardexEntry>>*
productKardexProvider(RepositoryRunner& runner, QObject* receiver, const ProductKardexKey& key,
                      std::function<void(const std::vector<KardexEntry>&)> onResult, ErrorSink onError)
{
    return runner.watch<std::vector<KardexEntry>>(AuditLogRepository::productKardexTables(), receiver, kardexQuery(key),
                                                  std::move(onResult), std::move(onError));
}

// Works as repointProductHistory does: moving the start date, say, swaps the query and keeps the
// same watch object and callbacks.
void repointProductKardex(RepositoryRunner& runner, WatchQuery<std::vector<KardexEntry>>& watch,
                          const ProductKardexKey& key)
{
    runner.rewatch(watch, AuditLogRepository::productKardexTables(), kardexQuery(key));
}

// Starts no search, so a picker that should open with a list has to call setText() with a blank
// text. PausedSearch is handed this provider, not the outer receiver. The family filter is fixed
// here for the provider's whole life.
ProductSearchProvider::ProductSearchProvider(RepositoryRunner& runner, QObject* receiver,
                                             std::function<void(const std::vector<Product>&)> onResult,
                                             ErrorSink onError, std::optional<QString> familyId)
    : QObject(receiver)
    , _familyId(std::move(familyId))
    // Typed text is served by the writer's in-memory search index (WatchOn::Writer).
    , _search(new PausedSearch<std::vector<Product>>(runner, this, std::move(onResult), std::move(onError),
                                                     DebounceMilliseconds, WatchOn::Writer))
{ }

// With "to" typed and "tom" 100 ms later, only "tom" is searched, 250 ms after it was typed.
// Trimming serves only the blank test: the search gets the text as typed, spaces included. The
// table set is asked for anew each time because it depends on the text.
void ProductSearchProvider::setText(const QString& text)
{
    // Set before the search starts, so during the pause text() already names the new text while
    // the last delivered results still belong to the older one.
    _text = text;
    // Captures copies of the text and the family id, not this, so the query never touches the
    // provider's members from another thread.
    std::function<std::vector<Product>(Repositories&)> query
        = [text, familyId = _familyId](Repositories& r) { return r.products().search(text, familyId); };
    // A cleared field shows its answer at once; typed text waits for a pause in typing.
    if (text.trimmed().isEmpty())
        _search->searchNow(ProductRepository::searchTables(text), std::move(query));
    else
        _search->searchAfterPause(ProductRepository::searchTables(text), std::move(query));
}

ProductSearchProvider* productSearchProvider(RepositoryRunner& runner, QObject* receiver,
                                             std::function<void(const std::vector<Product>&)> onResult,
                                             ErrorSink onError, std::optional<QString> familyId)
{
    // The receiver, as QObject parent, deletes the provider; with a null receiver that falls to
    // the caller.
    return new ProductSearchProvider(runner, receiver, std::move(onResult), std::move(onError), std::move(familyId));
}

} // namespace korvel
