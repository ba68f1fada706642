/*
 * Ends one shift and starts the next in a single transaction. The watched-products check comes
 * first, as it decides both whether the change is refused and whether a transition is written
 * later; then the old shift is closed, the new one opened, the transition linked to both, and the
 * audit row written from their results.
 */
#include "repositories/shift_change.h"

#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/money.h"
#include "repositories/audit_log_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"
#include "repositories/watched_products_repository.h"

namespace korvel {

bool shiftChangeNeedsTransition(Repositories& repositories, const QString& shiftId)
{
    WatchedProductsRepository& watched = repositories.watchedProducts();
    // With nothing watched the answer is false and the counts are not read; a single count for the
    // shift is enough to make it false too.
    return !watched.watched().empty() && watched.countsForRegister(shiftId).empty();
}

ShiftChangeResult changeShift(Repositories& repositories, const ShiftChangeRequest& request)
{
    return repositories.database().connection().transaction([&] {
        ShiftChangeResult result;
        const bool needsTransition = shiftChangeNeedsTransition(repositories, request.outgoingShift.id);
        if (needsTransition && repositories.watchedProducts().hasPendingTransitionForDevice(request.deviceId))
            throw StateError(
                QStringLiteral("Cuenta los productos vigilados del cambio anterior antes de cambiar otro turno."));

        // Read only for the names in the audit row: a user not found does not stop the change
        // here, and the id or "Cajero" is written instead.
        const std::optional<User> outgoing = repositories.users().getById(request.outgoingUserId);
        const std::optional<User> incoming = repositories.users().getById(request.incomingUserId);
        const qint64 counted = request.count.totalCents();
        result.closedShift = repositories.cashRegisters().close(request.outgoingShift, counted,
                                                                request.count.toJsonString(), request.outgoingUserId);
        // The same counted cents close one shift and open the next, so the new one starts from
        // what was found in the drawer, whatever the difference.
        result.newShift = repositories.cashRegisters().open(request.deviceId, counted, request.incomingUserId);
        if (needsTransition) {
            repositories.watchedProducts().createShiftTransition(request.deviceId, result.closedShift.id,
                                                                 result.newShift.id);
            result.transitionCreated = true;
        }

        const QString incomingName = incoming ? incoming->name : request.incomingUserId;
        const QString reason = (outgoing ? outgoing->name : QStringLiteral("Cajero")) + QStringLiteral(" entrega a ")
            + incomingName + QStringLiteral(" · Contado ") + Money::format(counted) + QStringLiteral(" · Diferencia ")
            + Money::format(result.closedShift.differenceCents.value_or(0));
        // Filed under the new shift and the incoming user; the outgoing side appears in oldValue
        // and the reason.
        repositories.auditLog().record(result.newShift.id, QStringLiteral("shift_change"),
                                       {.oldValue = outgoing ? outgoing->name : request.outgoingUserId,
                                        .newValue = incomingName,
                                        .userId = request.incomingUserId,
                                        .deviceId = request.deviceId,
                                        .reason = reason});
        return result;
    });
}

} // namespace korvel
