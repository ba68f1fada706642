#pragma once

#include "korvel_register_shared/entry_bounds.h"
#include "modules/products/application/draft_sale_mode.h"

#include <QString>
#include <optional>

namespace korvel {

/** What the two sale-mode dialogs of the product form typed, as text. */
struct PresentationInput
{
    /** "preset" or "weight"; anything else counts as "preset". */
    QString modeType;
    QString label;
    QString quantity;
    QString price;
    QString increment;
};

struct PromotionInput
{
    QString label;
    QString quantity;
    QString price;
    bool autoApply = false;
};

/**
 * How the sale-mode dialogs read what was typed. Numbers are trimmed with every "," read as "."
 * ("2,5" is 2.5); a negative, non-finite or larger than MaxQuantity number reads as nothing, like
 * text that is not a number. Prices read as the product form's money fields (no negative amounts).
 */
class SaleModeInput
{
public:
    /** The store's bound of a rule's quantity (EntryBounds): the dialogs take no quantity it would refuse. */
    static constexpr double MaxQuantity = EntryBounds::MaximumQuantity;

    /** A quantity or an increment; nothing when empty or unreadable. */
    static std::optional<double> readQuantity(const QString& text);
    /** The refusal said under a quantity field: a number that reads but is past MaxQuantity; empty otherwise. */
    static QString quantityError(const QString& text);

    /**
     * The mode "Agregar" adds: the label trimmed (absent when empty); quantity and price only for a
     * preset, the increment only for a weight mode; manual. Nothing for a preset with neither a label,
     * nor a quantity, nor a price. Unreadable numbers are left out; zero passes.
     */
    static std::optional<DraftSaleMode> presentation(const PresentationInput& input);

    /** The promotion "Agregar" adds; nothing unless the quantity is above 0 and the price reads (0 does). */
    static std::optional<DraftSaleMode> promotion(const PromotionInput& input);
};

} // namespace korvel
