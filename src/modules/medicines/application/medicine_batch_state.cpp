/*
 * Classifies a lot by its defective mark and expiry day, then maps that state to the text and
 * colour shown for it.
 */
#include "modules/medicines/application/medicine_batch_state.h"

#include "core/medicine/medicine_expiry_urgency.h"

namespace korvel {

MedicineBatchState medicineBatchState(const MedicineBatch& batch, const QDateTime& today)
{
    if (batch.defective)
        return MedicineBatchState::Defective;
    // Both sides are day starts, so the hour of expiry does not count: with today at 1 March
    // 00:00, a lot expiring 1 March at 18:00 becomes 00:00, is not earlier than today and is not
    // expired.
    const QDateTime expiryDay = startOfLocalDay(batch.expiresAt);
    if (expiryDay < today)
        return MedicineBatchState::Expired;
    if (expiryDay > today.addSecs(MedicineExpiryWindowSeconds))
        return MedicineBatchState::Current;
    return MedicineBatchState::ExpiringSoon;
}

QString medicineBatchStateText(MedicineBatchState state)
{
    switch (state) {
    case MedicineBatchState::Defective:
        return QStringLiteral("Defectuoso · venta bloqueada");
    case MedicineBatchState::Expired:
        return QStringLiteral("Caducado · venta bloqueada");
    case MedicineBatchState::Current:
        return QStringLiteral("Vigente");
    case MedicineBatchState::ExpiringSoon:
        return QStringLiteral("Próximo a caducar");
    }
    // Reached just for a value outside the enum; a new state needs its own case here and in the
    // colour switch.
    return {};
}

QString medicineBatchStateColour(MedicineBatchState state)
{
    switch (state) {
    case MedicineBatchState::Defective:
    case MedicineBatchState::Expired:
        return QStringLiteral("#C62828");
    case MedicineBatchState::Current:
        return QStringLiteral("#2E7D32");
    case MedicineBatchState::ExpiringSoon:
        return QStringLiteral("#EF6C00");
    }
    return {};
}

} // namespace korvel
