#pragma once

#include "korvel_register_shared/pricing_method.h"
#include "korvel_register_shared/pricing_rules.h"

#include <optional>

namespace korvel {

class PricingSettingsRepository;

/**
 * A copy of the pricing settings that the companion-app handlers read on the host's threads: the
 * preferences store belongs to the UI thread, so the LAN service refreshes this copy there (at start and
 * on every change of a preference) instead of reading the store from a request.
 */
struct LanPricingSnapshot
{
    /** False until read: the stock app then gets an empty "pricing" object, Holvane the defaults. */
    bool loaded = false;
    std::optional<double> defaultMarginPercent;
    PricingMethod method = PricingMethod::GrossMargin;
    AutoRoundingConfig rounding;
    SteppedMarginConfig steppedMargin;
    /** Pesos per US dollar, only when above zero. */
    std::optional<double> exchangeRate;

    /** Reads every value; never throws (a failure gives an unloaded snapshot). */
    static LanPricingSnapshot read(const PricingSettingsRepository& settings);
};

} // namespace korvel
