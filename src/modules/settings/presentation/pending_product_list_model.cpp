/*
 * Serves the pending products as rows of text and marks for the delegate to paint. New lists
 * arrive through setProducts, and setWorking marks a product by its id, apart from the rows, so
 * the mark survives a new list. Both announce their changes by signal, which is what makes
 * attached views repaint.
 */
#include "modules/settings/presentation/pending_product_list_model.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"
#include "shared/widgets/menu_row_delegate.h"

namespace korvel {

namespace {

// Order and length count: [A, B] differs from [B, A] and from [A, B, C], while two empty lists are
// equal.
bool sameIds(const std::vector<Product>& a, const std::vector<Product>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Product& x, const Product& y) { return x.id == y.id; });
}

QString detailsOf(const Product& product)
{
    return QStringLiteral("Código: ") + product.internalCode + QStringLiteral("    Precio: ")
        + Money::format(product.salePriceCents) + QStringLiteral("    Creado: ")
        + product.createdAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

int PendingProductListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a row has no children of its own.
    return parent.isValid() ? 0 : int(_products.size());
}

QVariant PendingProductListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Product& product = _products[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ProductDisplayName::displayName(product);
    case MenuRowDelegate::SubtitleRole:
        return detailsOf(product);
    case MenuRowDelegate::BadgeRole:
        return _working.contains(product.id) ? QStringLiteral("Procesando...") : QString();
    case MenuRowDelegate::MonogramRole:
        return QStringLiteral("⚠");
    case MenuRowDelegate::MonogramColourRole:
        return QStringLiteral("#FF8A00");
    default:
        return {};
    }
}

void PendingProductListModel::setProducts(std::vector<Product> products)
{
    if (sameIds(products, _products)) {
        _products = std::move(products);
        // With no rows there is no first or last index to report.
        if (!_products.empty())
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    // A reset makes views drop their current index, so whoever needs the position must save it
    // first.
    beginResetModel();
    _products = std::move(products);
    endResetModel();
}

void PendingProductListModel::setWorking(const QString& productId, bool working)
{
    if (working)
        _working.insert(productId);
    else
        _working.remove(productId);
    // The product may have left the list while its operation ran; then rowOf gives -1 and no row
    // is repainted.
    if (const int row = rowOf(productId); row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {MenuRowDelegate::BadgeRole});
}

int PendingProductListModel::rowOf(const QString& productId) const
{
    const auto found = std::find_if(_products.begin(), _products.end(),
                                    [&](const Product& product) { return product.id == productId; });
    return found == _products.end() ? -1 : int(found - _products.begin());
}

} // namespace korvel
