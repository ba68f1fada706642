#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * True when a user may enter this device's open shift: there is none (@p openedBy empty), it is the
 * user's own, or the user's role is administrative.
 */
bool canEnterOpenShift(const std::optional<QString>& openedBy, const QString& role, const QString& userId);

} // namespace korvel
