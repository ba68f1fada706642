#pragma once

#include <QString>
#include <optional>

namespace korvel {

class Preferences;

/** The ticket logo setting. */
struct BrandSettings
{
    /** The logo file path; never empty when present. */
    std::optional<QString> logoPath;

    bool operator==(const BrandSettings&) const = default;
};

/** The brand settings in the preferences store. */
class BrandSettingsRepository
{
public:
    explicit BrandSettingsRepository(Preferences& preferences);

    /** The stored path trimmed; an absent or blank one gives no path. */
    BrandSettings load() const;
    /**
     * Stores the trimmed path; an empty result removes it. Throws ArgumentError for one of the
     * database's files (DatabaseFileGuard).
     */
    void saveLogoPath(const QString& path);

private:
    Preferences& _preferences;
};

} // namespace korvel
