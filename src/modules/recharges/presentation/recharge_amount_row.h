#pragma once

#include "database/tables/recharge_amounts_table.h"

#include <QFrame>

class QCheckBox;
class QLabel;

namespace korvel {

/**
 * One top-up amount in the management list: a phone mark (accent when active, muted when not), the face
 * value, commission and rebate, an edit button and the switch that turns the amount on or off. The
 * row is updated in place, so the switch keeps the keyboard focus while the list refreshes.
 */
class RechargeAmountRow : public QFrame
{
    Q_OBJECT

public:
    explicit RechargeAmountRow(const RechargeAmount& amount, QWidget* parent = nullptr);

    void setAmount(const RechargeAmount& amount);
    const RechargeAmount& amount() const { return _amount; }

Q_SIGNALS:
    void editRequested(const RechargeAmount& amount);
    void activeToggled(const RechargeAmount& amount, bool active);

private:
    RechargeAmount _amount;
    QLabel* _icon;
    QLabel* _title;
    QLabel* _subtitle;
    QCheckBox* _activeSwitch;
};

} // namespace korvel
