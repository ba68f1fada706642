#pragma once

#include "modules/shell/application/shell_access.h"

#include <QString>
#include <optional>
#include <vector>

namespace korvel {

/** The settings screens the hub opens for administrative users. */
enum class SettingsEntryKind
{
    Business,
    Multiregister,
    Appearance,
    Users,
    Recharges,
    Clients,
    MembershipPlans,
    ProductReview,
    Categories,
    Backup,
    Printer,
};

struct SettingsEntry
{
    SettingsEntryKind kind;
    QString title;
    QString subtitle;

    bool operator==(const SettingsEntry&) const = default;
};

/** The entries an administrative user sees, in order, those of inactive modules left out. */
std::vector<SettingsEntry> settingsEntries(const ShellAccess& access);

/** The label of a role on the user card; "—" for no user or a text that is no role. */
QString settingsRoleLabel(const std::optional<QString>& role);

} // namespace korvel
