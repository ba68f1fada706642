#include "repositories/catalog_watches.h"

#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"

namespace korvel {

namespace {

const QString productsTable = QStringLiteral("products");

ErrorSink orIgnore(ErrorSink onError)
{
    return onError ? std::move(onError) : [](const KorvelError&) {};
}

} // namespace

WatchQuery<std::optional<Product>>* productByIdProvider(RepositoryRunner& runner, QObject* receiver,
                                                        const QString& productId,
                                                        std::function<void(const std::optional<Product>&)> onResult,
                                                        ErrorSink onError)
{
    return runner.watch<std::optional<Product>>(
        {productsTable}, receiver, [productId](Repositories& r) { return r.products().getById(productId); },
        std::move(onResult), orIgnore(std::move(onError)));
}

WatchQuery<std::vector<ProductCode>>*
productCodesProvider(RepositoryRunner& runner, QObject* receiver, const QString& productId,
                     std::function<void(const std::vector<ProductCode>&)> onResult, ErrorSink onError)
{
    return runner.watch<std::vector<ProductCode>>(
        {QStringLiteral("product_codes")}, receiver,
        [productId](Repositories& r) { return r.products().codes(productId); }, std::move(onResult),
        orIgnore(std::move(onError)));
}

WatchQuery<std::vector<SaleMode>>* productSaleModesProvider(RepositoryRunner& runner, QObject* receiver,
                                                            const QString& productId,
                                                            std::function<void(const std::vector<SaleMode>&)> onResult,
                                                            ErrorSink onError)
{
    return runner.watch<std::vector<SaleMode>>(
        {QStringLiteral("sale_modes")}, receiver,
        [productId](Repositories& r) { return r.products().saleModes(productId); }, std::move(onResult),
        orIgnore(std::move(onError)));
}

WatchQuery<std::vector<Product>>* familyProductsProvider(RepositoryRunner& runner, QObject* receiver,
                                                         const QString& familyId,
                                                         std::function<void(const std::vector<Product>&)> onResult,
                                                         ErrorSink onError)
{
    return runner.watch<std::vector<Product>>(
        {productsTable}, receiver, [familyId](Repositories& r) { return r.products().search(QString(), familyId); },
        std::move(onResult), orIgnore(std::move(onError)));
}

WatchQuery<qint64>* totalProductsCountProvider(RepositoryRunner& runner, QObject* receiver,
                                               std::function<void(const qint64&)> onResult, ErrorSink onError)
{
    return runner.watch<qint64>(
        {productsTable}, receiver, [](Repositories& r) { return r.products().totalCount(); }, std::move(onResult),
        orIgnore(std::move(onError)));
}

WatchQuery<std::vector<Product>>* archivedProductsProvider(RepositoryRunner& runner, QObject* receiver,
                                                           std::function<void(const std::vector<Product>&)> onResult,
                                                           ErrorSink onError)
{
    return runner.watch<std::vector<Product>>(
        {productsTable}, receiver, [](Repositories& r) { return r.products().archived(); }, std::move(onResult),
        orIgnore(std::move(onError)));
}

WatchQuery<double>* productQuantityProvider(RepositoryRunner& runner, QObject* receiver, const QString& productId,
                                            std::function<void(const double&)> onResult, ErrorSink onError)
{
    return runner.watch<double>(
        InventoryRepository::productQuantityTables(), receiver,
        [productId](Repositories& r) { return r.inventory().getProductQuantity(productId); }, std::move(onResult),
        orIgnore(std::move(onError)));
}

ProductSearchProvider::ProductSearchProvider(RepositoryRunner& runner, QObject* receiver,
                                             std::function<void(const std::vector<Product>&)> onResult,
                                             ErrorSink onError, std::optional<QString> familyId)
    : QObject(receiver)
    , _runner(runner)
    , _onResult(std::move(onResult))
    , _onError(orIgnore(std::move(onError)))
    , _familyId(std::move(familyId))
{
    _wait.setSingleShot(true);
    _wait.setInterval(DebounceMilliseconds);
    connect(&_wait, &QTimer::timeout, this, &ProductSearchProvider::startWatch);
}

void ProductSearchProvider::setText(const QString& text)
{
    _text = text;
    // The watch of the previous text stops now: its answers are no longer wanted.
    ++_generation;
    if (_watch)
        _watch->deleteLater();
    _watch = nullptr;
    if (text.trimmed().isEmpty()) {
        _wait.stop();
        startWatch();
    } else {
        _wait.start();
    }
}

void ProductSearchProvider::startWatch()
{
    const quint64 generation = _generation;
    const QString text = _text;
    const std::optional<QString> familyId = _familyId;
    _watch = _runner.watch<std::vector<Product>>(
        ProductRepository::searchTables(text), this,
        [text, familyId](Repositories& r) { return r.products().search(text, familyId); },
        [this, generation](const std::vector<Product>& products) {
            if (generation == _generation)
                _onResult(products);
        },
        [this, generation](const KorvelError& error) {
            if (generation == _generation)
                _onError(error);
        });
}

ProductSearchProvider* productSearchProvider(RepositoryRunner& runner, QObject* receiver,
                                             std::function<void(const std::vector<Product>&)> onResult,
                                             ErrorSink onError, std::optional<QString> familyId)
{
    return new ProductSearchProvider(runner, receiver, std::move(onResult), std::move(onError), std::move(familyId));
}

} // namespace korvel
