#pragma once

#include "database/tables/recharge_amounts_table.h"

#include <QDialog>

class QLineEdit;

namespace korvel {

/**
 * Edits the commission and the dealer's rebate of one top-up amount (its face value never changes).
 * "Guardar" accepts only when both texts read as amounts of at least 0 and at most the largest amount;
 * otherwise it does nothing, and an amount past the largest says so under its field.
 */
class RechargeAmountEditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RechargeAmountEditDialog(const RechargeAmount& amount, QWidget* parent = nullptr);

    /** The values read when "Guardar" accepted the dialog. */
    qint64 commissionCents() const { return _commissionCents; }
    qint64 dealerRebateCents() const { return _dealerRebateCents; }

private:
    void save();

    QLineEdit* _commission;
    QLineEdit* _rebate;
    qint64 _commissionCents = 0;
    qint64 _dealerRebateCents = 0;
};

} // namespace korvel
