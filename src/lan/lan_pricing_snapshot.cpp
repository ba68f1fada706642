/*
 * Copies the settings one by one and marks the snapshot loaded last; if a read throws partway, the
 * values already copied are dropped and a default, unloaded snapshot is returned, not a mixture.
 */
#include "lan/lan_pricing_snapshot.h"

#include "repositories/pricing_settings_repository.h"

namespace korvel {

LanPricingSnapshot LanPricingSnapshot::read(const PricingSettingsRepository& settings)
{
    try {
        LanPricingSnapshot snapshot;
        snapshot.defaultMarginPercent = settings.loadDefaultMarginPercent();
        snapshot.method = settings.loadPricingMethod();
        snapshot.rounding = settings.loadAutoRoundingConfig();
        snapshot.steppedMargin = settings.loadSteppedMarginConfig();
        snapshot.exchangeRate = settings.loadExchangeRate();
        snapshot.loaded = true;
        return snapshot;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace korvel
