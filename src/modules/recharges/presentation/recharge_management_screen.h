#pragma once

#include "database/tables/recharge_amounts_table.h"

#include <QList>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace korvel {

class AppServices;
class AsyncView;
class BusyButton;
class FieldErrorLabel;
class RechargeAmountRow;

/**
 * The top-up amounts on offer: a card that adds a new amount (face value, commission charged to the
 * customer, rebate of the credit dealer) and the live list of every amount, each editable in commission
 * and rebate and switched on or off. Amounts are never deleted.
 */
class RechargeManagementScreen : public QWidget
{
    Q_OBJECT

public:
    explicit RechargeManagementScreen(AppServices& services, QWidget* parent = nullptr);

    /**
     * "Agregar monto": stores the amount of the three fields when the face value reads above 0 (an empty
     * or unreadable commission or rebate counts as 0). Answers whether the save started.
     */
    bool addAmount();

private:
    QWidget* buildNewAmountCard();
    QWidget* buildAmountsSection();
    void showAmounts(const std::vector<RechargeAmount>& amounts);
    bool sameRows(const std::vector<RechargeAmount>& amounts) const;
    void rebuildRows(const std::vector<RechargeAmount>& amounts);
    void editAmount(const RechargeAmount& amount);
    void setActive(const RechargeAmount& amount, bool active);

    AppServices& _services;
    QLineEdit* _amountField;
    QLineEdit* _commissionField;
    QLineEdit* _rebateField;
    QList<FieldErrorLabel*> _fieldErrors;
    BusyButton* _addButton;
    AsyncView* _amountsView;
    QLabel* _emptyLabel;
    QVBoxLayout* _rowsLayout;
    std::vector<RechargeAmountRow*> _rows;
};

} // namespace korvel
