#pragma once

#include "database/tables/categories_table.h"
#include "database/tables/products_table.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

/**
 * Which products the produce wholesale rule lists and which it changes. A produce category is a
 * category whose department (its override, else the one its name suggests) is "produce"; the listed
 * products are those of the produce categories, or of the one chosen. The selection is either none,
 * meaning every listed product with a wholesale price, or the ids the user ticked.
 */
class ProduceWholesaleSelection
{
public:
    /** The non-archived produce categories, in the order given. */
    static std::vector<Category> produceCategories(const std::vector<Category>& categories,
                                                   const QMap<QString, QString>& overrides);
    /**
     * The products of those categories (of @p chosenCategoryId only, when given), by display name in
     * Spanish order (accents and case do not decide; equal names keep the order given).
     */
    static std::vector<Product> listed(const std::vector<Product>& products,
                                       const std::vector<Category>& produceCategories,
                                       const std::optional<QString>& chosenCategoryId);
    /** A wholesale price above 0. */
    static bool hasWholesalePrice(const Product& product);
    /** The ids shown ticked: @p selection, or every listed product with a wholesale price when none. */
    static QSet<QString> shown(const std::optional<QSet<QString>>& selection, const std::vector<Product>& listed);
    /** The listed products with a wholesale price whose id is in @p shownSelection, in list order. */
    static std::vector<Product> toApply(const std::vector<Product>& listed, const QSet<QString>& shownSelection);
};

} // namespace korvel
