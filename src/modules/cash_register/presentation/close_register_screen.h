#pragma once

#include "korvel_register_shared/cash_count.h"
#include "modules/cash_register/presentation/shift_end_panel.h"

namespace korvel {

/**
 * "Cerrar caja": ends the device's shift with the count stored on it. The button waits for that count
 * and, when the business watches products, for their count; offline-app batches still to integrate
 * refuse the close; a confirmation comes first. Afterwards the "Caja cerrada" dialog stays up until
 * the user leaves the application through it.
 */
class CloseRegisterScreen : public ShiftEndPanel
{
    Q_OBJECT

public:
    CloseRegisterScreen(AppServices& services, const CashRegister& shift, QWidget* parent = nullptr);

private:
    void refreshButton();
    void startClose();
    void confirmAndClose(const CashCount& count);
    /** Where the pending Holvane batch gets accepted, as the signed-in user can reach it. */
    QString pendingBatchAdvice() const;
};

} // namespace korvel
