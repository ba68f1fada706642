/*
 * Turns the raw text of the two sale-mode dialogs into a DraftSaleMode, or into nothing when the
 * input does not make one. Both builders take quantities through readQuantity, which adds the
 * MaxQuantity bound to the form's own reader, and prices through ProductFormFields::readMoney. An
 * unreadable number and an empty field look the same in the result, so the message for a quantity
 * past the bound comes separately from quantityError.
 */
#include "modules/products/application/sale_mode_input.h"

#include "modules/products/application/product_form_fields.h"

namespace korvel {

namespace {

const QString presetType = QStringLiteral("preset");
const QString weightType = QStringLiteral("weight");

} // namespace

std::optional<double> SaleModeInput::readQuantity(const QString& text)
{
    const std::optional<double> value = ProductFormFields::readQuantity(text);
    if (!value || *value > MaxQuantity)
        return std::nullopt;
    return value;
}

QString SaleModeInput::quantityError(const QString& text)
{
    const std::optional<double> value = ProductFormFields::readQuantity(text);
    return value && *value > MaxQuantity ? EntryBounds::tooLargeQuantityMessage() : QString();
}

std::optional<DraftSaleMode> SaleModeInput::presentation(const PresentationInput& input)
{
    // Every type but weight collapses to preset, so the branch below has just two cases.
    const QString type = input.modeType == weightType ? weightType : presetType;
    DraftSaleMode mode {.modeType = type, .label = ProductFormFields::readOptionalText(input.label)};
    if (type == presetType) {
        mode.presetQuantity = readQuantity(input.quantity);
        mode.presetPriceCents = ProductFormFields::readMoney(input.price);
        // Tests presence, not value: a preset holding only a quantity of 0 is still a mode.
        if (!mode.label && !mode.presetQuantity && !mode.presetPriceCents)
            return std::nullopt;
    } else {
        mode.allowedIncrement = readQuantity(input.increment);
    }
    return mode;
}

std::optional<DraftSaleMode> SaleModeInput::promotion(const PromotionInput& input)
{
    const std::optional<double> quantity = readQuantity(input.quantity);
    const std::optional<qint64> price = ProductFormFields::readMoney(input.price);
    // The presence test comes first because the quantity is dereferenced right after it.
    if (!quantity || !(*quantity > 0) || !price)
        return std::nullopt;
    return DraftSaleMode {.modeType = QStringLiteral("promotion"),
                          .label = ProductFormFields::readOptionalText(input.label),
                          .presetQuantity = quantity,
                          .presetPriceCents = price,
                          .autoApply = input.autoApply};
}

} // namespace korvel
