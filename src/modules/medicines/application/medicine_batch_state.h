#pragma once

#include "database/tables/medicine_batches_table.h"

#include <QDateTime>
#include <QString>

namespace korvel {

/** Where a lot stands on a given day, as the medicines list shows it. */
enum class MedicineBatchState
{
    Defective, ///< marked defective: never sold
    Expired, ///< its expiry day is before today: never sold
    Current, ///< expires more than 90 days after today
    ExpiringSoon, ///< expires today or within the next 90 days
};

/**
 * The state of @p batch on the day that starts at @p today (a local midnight), decided in this order:
 * defective, expired, current, expiring soon. A lot that expires today is still sold today.
 */
MedicineBatchState medicineBatchState(const MedicineBatch& batch, const QDateTime& today);

/** "Defectuoso · venta bloqueada", "Caducado · venta bloqueada", "Vigente" or "Próximo a caducar". */
QString medicineBatchStateText(MedicineBatchState state);

/** The colour of the state's dot: red for a lot that cannot be sold, green when current, else orange. */
QString medicineBatchStateColour(MedicineBatchState state);

} // namespace korvel
