/*
 * Narrows the catalogue in steps, each taking the result of the one before: produceCategories()
 * picks the categories, listed() their products in reading order, shown() the ticked ids, and
 * toApply() the products to change. The functions keep no state, so the caller holds the selection
 * and passes it in.
 */
#include "modules/pricing/application/produce_wholesale_selection.h"

#include "core/catalog/product_display.h"
#include "repositories/category_department_overrides_repository.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <utility>

namespace korvel {

std::vector<Category> ProduceWholesaleSelection::produceCategories(const std::vector<Category>& categories,
                                                                   const QMap<QString, QString>& overrides)
{
    std::vector<Category> produce;
    for (const Category& category : categories) {
        if (!category.archived
            && CategoryDepartmentOverridesRepository::departmentOf(category, overrides) == QStringLiteral("produce"))
            produce.push_back(category);
    }
    return produce;
}

std::vector<Product> ProduceWholesaleSelection::listed(const std::vector<Product>& products,
                                                       const std::vector<Category>& produceCategories,
                                                       const std::optional<QString>& chosenCategoryId)
{
    QSet<QString> ids;
    for (const Category& category : produceCategories)
        ids.insert(category.id);
    std::vector<Product> result;
    for (const Product& product : products) {
        // The chosen category only narrows the set: choosing one that is not among
        // produceCategories lists nothing.
        if (product.archived || !product.categoryId || !ids.contains(*product.categoryId))
            continue;
        if (chosenCategoryId && *product.categoryId != *chosenCategoryId)
            continue;
        result.push_back(product);
    }
    // As a Spanish reader looks for them: "Rábano" before "Repollo", "ñ" after "n", case aside.
    QCollator collator(QLocale(QLocale::Spanish, QLocale::Mexico));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers, so "Chile 2" comes before "Chile 10".
    collator.setNumericMode(true);
    std::vector<std::pair<QString, Product>> named;
    named.reserve(result.size());
    for (Product& product : result)
        named.emplace_back(ProductDisplayName::displayName(product), std::move(product));
    std::stable_sort(named.begin(), named.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    // The products left in result have been moved from, so it is emptied and refilled in sorted
    // order.
    result.clear();
    for (auto& [name, product] : named)
        result.push_back(std::move(product));
    return result;
}

bool ProduceWholesaleSelection::hasWholesalePrice(const Product& product)
{
    return product.wholesalePriceCents && *product.wholesalePriceCents > 0;
}

QSet<QString> ProduceWholesaleSelection::shown(const std::optional<QSet<QString>>& selection,
                                               const std::vector<Product>& listed)
{
    // An empty set is still a selection: a user who unticked everything sees nothing ticked, not
    // the default.
    if (selection)
        return *selection;
    QSet<QString> all;
    for (const Product& product : listed)
        if (hasWholesalePrice(product))
            all.insert(product.id);
    return all;
}

std::vector<Product> ProduceWholesaleSelection::toApply(const std::vector<Product>& listed,
                                                        const QSet<QString>& shownSelection)
{
    std::vector<Product> result;
    // Checks both conditions again, since the selection may hold ids that are no longer listed or
    // products whose wholesale price is gone.
    for (const Product& product : listed)
        if (hasWholesalePrice(product) && shownSelection.contains(product.id))
            result.push_back(product);
    return result;
}

} // namespace korvel
