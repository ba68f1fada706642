#pragma once

#include <QString>

namespace korvel {

/** A new row id: a random version-4 UUID in text form, without braces. */
QString newRowId();

} // namespace korvel
