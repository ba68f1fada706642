#pragma once

#include <optional>

namespace korvel {

class Preferences;

/** The default tax rate of new products, in basis points, in the preferences store. */
class TaxSettingsRepository
{
public:
    explicit TaxSettingsRepository(Preferences& preferences);

    /** The stored rate unchanged (no range check), or nothing when unset. */
    std::optional<int> loadDefaultTaxRateBps() const;
    /** Nothing removes the stored rate; any integer is written. */
    void saveDefaultTaxRateBps(std::optional<int> rateBps);

private:
    Preferences& _preferences;
};

} // namespace korvel
