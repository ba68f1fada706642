#pragma once

#include "modules/products/presentation/sale_mode_dialog.h"

class QComboBox;
class QLineEdit;

namespace korvel {

/**
 * "Agregar promoción": a total price for a required quantity ("3 por 15"), applied by the register on
 * its own ("Automática") or by the cashier with F11 ("Manual con F11"). Opens in "Cantidad requerida".
 */
class AddPromotionDialog : public SaleModeDialog
{
    Q_OBJECT

public:
    AddPromotionDialog(const QString& unit, QWidget* parent);

protected:
    std::optional<DraftSaleMode> readMode() const override;

private:
    QLineEdit* _label;
    QLineEdit* _quantity;
    QLineEdit* _price;
    QComboBox* _application;
};

} // namespace korvel
