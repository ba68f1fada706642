#pragma once

#include "database/tables/products_table.h"

namespace korvel {

/** A catalogue product that may describe the same article as a proposal, with its score from 0 to 1. */
struct ProductSimilarityMatch
{
    Product product;
    double score = 0.0;

    bool operator==(const ProductSimilarityMatch&) const = default;
};

} // namespace korvel
