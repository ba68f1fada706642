#pragma once

#include "modules/cash_register/presentation/shift_end_panel.h"

namespace korvel {

/**
 * "Cambio de turno": hands this device's drawer to another user without leaving the application. The
 * counted cash of the outgoing shift becomes the float of the incoming user's new shift; watched products
 * still to count leave a pending transition (refused while another one is pending). After the change the
 * application acts as the incoming user and the screen closes.
 */
class ShiftChangeScreen : public ShiftEndPanel
{
    Q_OBJECT

public:
    ShiftChangeScreen(AppServices& services, const CashRegister& shift, QWidget* parent = nullptr);

private:
    void refreshButton();
    void startShiftChange();
    void handOverTo(const QString& incomingUserId);
};

} // namespace korvel
