/*
 * Lets the user change the two amounts attached to a top-up value and hands them back as cents.
 * The fields start from the stored values; save() reads them, keeps the results in members and
 * then accepts the dialog. Nothing is stored here: the caller listens for accepted and fetches the
 * values through the getters.
 */
#include "modules/recharges/presentation/recharge_amount_edit_dialog.h"

#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "shared/widgets/field_error_label.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// A number field prefilled from cents with two decimals, so 450 shows as 4.50. It has no parent
// until a layout takes it over.
QLineEdit* pesosField(const QString& objectName, qint64 cents)
{
    auto* field = new QLineEdit(QString::number(static_cast<double>(cents) / 100.0, 'f', 2));
    field->setObjectName(objectName);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

} // namespace

RechargeAmountEditDialog::RechargeAmountEditDialog(const RechargeAmount& amount, QWidget* parent)
    : QDialog(parent)
    , _commission(pesosField(QStringLiteral("editCommissionField"), amount.commissionCents))
    , _rebate(pesosField(QStringLiteral("editRebateField"), amount.dealerRebateCents))
{
    setObjectName(QStringLiteral("rechargeAmountEditDialog"));
    setWindowTitle(QStringLiteral("Recarga ") + Money::format(amount.amountCents));
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    // Reuses the window title, which therefore has to be set before this line.
    auto* heading = new QLabel(windowTitle());
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow(QStringLiteral("Comisión cobrada por la tienda"), _commission);
    form->addRow(FieldErrorLabel::forAmount(_commission));
    form->addRow(QStringLiteral("Descuento del proveedor"), _rebate);
    form->addRow(FieldErrorLabel::forAmount(_rebate));
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QPushButton* saveButton = buttons->addButton(QStringLiteral("Guardar"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("saveRechargeAmountButton"));
    saveButton->setDefault(true);
    // Goes to save() and not straight to accept(), so entries that cannot be read keep the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &RechargeAmountEditDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    _commission->setFocus();
    _commission->selectAll();
}

// Both amounts must be readable or neither is taken; on a refusal the members keep their earlier
// values. Zero is a valid entry.
void RechargeAmountEditDialog::save()
{
    const std::optional<qint64> commission = EntryBounds::readAmount(_commission->text(), AmountSign::NotNegative);
    const std::optional<qint64> rebate = EntryBounds::readAmount(_rebate->text(), AmountSign::NotNegative);
    if (!commission || !rebate || *commission < 0 || *rebate < 0)
        return;
    // The members are set before accept(), because handlers of accepted read them through the
    // getters.
    _commissionCents = *commission;
    _dealerRebateCents = *rebate;
    accept();
}

} // namespace korvel
