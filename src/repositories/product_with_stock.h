#pragma once

#include "database/tables/products_table.h"

namespace korvel {

/** One member of a family as the stock screens list it: the product and its own stock (0 without a row). */
struct ProductWithStock
{
    Product product;
    double quantity = 0.0;
};

} // namespace korvel
