#pragma once

#include "database/tables/product_codes_table.h"
#include "database/tables/products_table.h"
#include "database/tables/sale_modes_table.h"
#include "repositories/kardex_entry.h"
#include "repositories/paused_search.h"
#include "repositories/product_audit_entry.h"
#include "repositories/repository_runner.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace korvel {

/**
 * Live catalogue reads for screens: each starts a watch that runs its query on the worker at once and
 * again after every committed write to the tables it reads, handing the result to @p onResult on the
 * UI thread until @p receiver is destroyed (the returned watch is its child). Without @p onError,
 * failures go to the application's failure sink.
 */
using ErrorSink = std::function<void(const KorvelError&)>;

/** The product with this id (archived and inactive included), or nothing. */
WatchQuery<std::optional<Product>>* productByIdProvider(RepositoryRunner& runner, QObject* receiver,
                                                        const QString& productId,
                                                        std::function<void(const std::optional<Product>&)> onResult,
                                                        ErrorSink onError = {});
/** The product's active codes, newest first. */
WatchQuery<std::vector<ProductCode>>*
productCodesProvider(RepositoryRunner& runner, QObject* receiver, const QString& productId,
                     std::function<void(const std::vector<ProductCode>&)> onResult, ErrorSink onError = {});
/** The product's active sale modes by sort order, then creation. */
WatchQuery<std::vector<SaleMode>>* productSaleModesProvider(RepositoryRunner& runner, QObject* receiver,
                                                            const QString& productId,
                                                            std::function<void(const std::vector<SaleMode>&)> onResult,
                                                            ErrorSink onError = {});
/** The non-archived products of a family, by name. */
WatchQuery<std::vector<Product>>* familyProductsProvider(RepositoryRunner& runner, QObject* receiver,
                                                         const QString& familyId,
                                                         std::function<void(const std::vector<Product>&)> onResult,
                                                         ErrorSink onError = {});
/** The number of product rows, archived ones included. */
WatchQuery<qint64>* totalProductsCountProvider(RepositoryRunner& runner, QObject* receiver,
                                               std::function<void(const qint64&)> onResult, ErrorSink onError = {});
/** The archived products by name. */
WatchQuery<std::vector<Product>>* archivedProductsProvider(RepositoryRunner& runner, QObject* receiver,
                                                           std::function<void(const std::vector<Product>&)> onResult,
                                                           ErrorSink onError = {});
/** The products waiting for review (saved although they looked like others), oldest first. */
WatchQuery<std::vector<Product>>* pendingProductReviewsProvider(RepositoryRunner& runner, QObject* receiver,
                                                                std::function<void(const std::vector<Product>&)> onResult,
                                                                ErrorSink onError = {});
/** The stock the product sells from (InventoryRepository::getStockQuantity), 0 while it has no row. */
WatchQuery<double>* productQuantityProvider(RepositoryRunner& runner, QObject* receiver, const QString& productId,
                                            std::function<void(const double&)> onResult, ErrorSink onError = {});

/** What one product history list shows; equal keys read the same rows. */
struct ProductHistoryKey
{
    QString productId;
    std::optional<QString> familyId;
    bool prices = false;
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;

    bool operator==(const ProductHistoryKey&) const = default;
};

/** What one kardex shows; equal keys read the same rows. */
struct ProductKardexKey
{
    QString productId;
    std::optional<QString> familyId;
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;

    bool operator==(const ProductKardexKey&) const = default;
};

/** The product's field changes for @p key, live (AuditLogRepository::watchProductHistory). */
WatchQuery<std::vector<ProductAuditEntry>>*
productHistoryProvider(RepositoryRunner& runner, QObject* receiver, const ProductHistoryKey& key,
                       std::function<void(const std::vector<ProductAuditEntry>&)> onResult, ErrorSink onError = {});
/** Points a history watch at another key; answers of the old key are dropped. */
void repointProductHistory(RepositoryRunner& runner, WatchQuery<std::vector<ProductAuditEntry>>& watch,
                           const ProductHistoryKey& key);
/** The product's stock movements for @p key, live (AuditLogRepository::watchProductKardex). */
WatchQuery<std::vector<KardexEntry>>*
productKardexProvider(RepositoryRunner& runner, QObject* receiver, const ProductKardexKey& key,
                      std::function<void(const std::vector<KardexEntry>&)> onResult, ErrorSink onError = {});
/** Points a kardex watch at another key; answers of the old key are dropped. */
void repointProductKardex(RepositoryRunner& runner, WatchQuery<std::vector<KardexEntry>>& watch,
                          const ProductKardexKey& key);

/**
 * The search-as-you-type of every product picker. setText() with a blank text searches at once; any
 * other text waits 250 ms, and a newer text restarts the wait, so intermediate keystrokes never reach
 * the database. Results follow later writes to the searched tables. An answer for an older text never
 * replaces the answer for a newer one. Lives as a child of its receiver.
 */
class ProductSearchProvider : public QObject
{
    Q_OBJECT

public:
    static constexpr int DebounceMilliseconds = 250;

    ProductSearchProvider(RepositoryRunner& runner, QObject* receiver,
                          std::function<void(const std::vector<Product>&)> onResult, ErrorSink onError = {},
                          std::optional<QString> familyId = {});

    void setText(const QString& text);
    /** The text whose results are (or will be) delivered. */
    const QString& text() const { return _text; }

private:
    std::optional<QString> _familyId;
    QString _text;
    PausedSearch<std::vector<Product>>* _search;
};

/** The usual way to create one: a search provider for @p receiver, with nothing searched yet. */
ProductSearchProvider* productSearchProvider(RepositoryRunner& runner, QObject* receiver,
                                             std::function<void(const std::vector<Product>&)> onResult,
                                             ErrorSink onError = {}, std::optional<QString> familyId = {});

} // namespace korvel
