/*
 * Generates row ids from Qt's random UUIDs.
 */
#include "core/utils/row_id.h"

#include <QUuid>

namespace korvel {

QString newRowId()
{
    // WithoutBraces keeps the hyphens: 36 characters, not 38.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace korvel
