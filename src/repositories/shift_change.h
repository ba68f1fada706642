#pragma once

#include "database/tables/cash_registers_table.h"
#include "korvel_register_shared/cash_count.h"

#include <QString>

namespace korvel {

class Repositories;

/** Who hands the drawer of which shift to whom, with the count of the outgoing shift. */
struct ShiftChangeRequest
{
    CashRegister outgoingShift;
    CashCount count;
    QString deviceId;
    QString outgoingUserId;
    QString incomingUserId;
};

/** What a shift change wrote. */
struct ShiftChangeResult
{
    CashRegister closedShift;
    CashRegister newShift;
    /** Whether a pending transition was left for the watched products still to count. */
    bool transitionCreated = false;
};

/**
 * Hands the drawer over in one transaction: closes the outgoing shift with its count, opens a new shift
 * on the same device for the incoming user with the counted cash as float, leaves a pending shift
 * transition when watched products exist and the outgoing shift counted none, and writes the
 * "shift_change" audit row. On any failure nothing stays written.
 *
 * Throws StateError "Cuenta los productos vigilados del cambio anterior antes de cambiar otro turno." when
 * a transition is needed and the device still has a pending one, and whatever close() and open() throw.
 */
ShiftChangeResult changeShift(Repositories& repositories, const ShiftChangeRequest& request);

/** Whether handing over @p shiftId now needs a pending transition (watched products exist, none counted). */
bool shiftChangeNeedsTransition(Repositories& repositories, const QString& shiftId);

} // namespace korvel
