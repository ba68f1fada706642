#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * The name shown for a product everywhere, and kept as the name snapshot of history rows. A product
 * with a variant or a presentation value is "structured" and shows its trimmed name, the trimmed
 * variant and the presentation ("600 ml"), joined by blanks; any other product shows its name exactly
 * as stored.
 */
class ProductDisplayName
{
public:
    static QString displayName(const QString& name, const std::optional<QString>& variant,
                               std::optional<double> presentationValue, const std::optional<QString>& presentationUnit);

    /** The display name of a product row (any row with name, variant, presentationValue, presentationUnit). */
    template <typename ProductRow> static QString displayName(const ProductRow& product)
    {
        return displayName(product.name, product.variant, product.presentationValue, product.presentationUnit);
    }
};

/**
 * The size number inside a display name: whole numbers without a point (600, -2), others with their
 * shortest digits (1.5, 0.1, 1e-7). "0" for values that are not finite; "> 999,999,999" beyond that
 * magnitude.
 */
QString formatPresentationValue(double value);

/**
 * A stock or sold quantity: whole numbers without a point (3, -2), others with at most three decimals,
 * rounded from the exact value of the double with halves away from zero (2.3456 → 2.346, 0.0625 →
 * 0.063, 2.0004 → 2). "0" for values that are not finite or round to zero; "> 999,999,999" beyond that
 * magnitude.
 */
QString formatQuantityValue(double value);

} // namespace korvel
