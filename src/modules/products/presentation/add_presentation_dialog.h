#pragma once

#include "modules/products/presentation/sale_mode_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace korvel {

/**
 * "Agregar presentación": a fixed presentation ("Preset / bolsita": a label, the quantity one sale
 * deducts, a fixed price) or sale by weight in allowed steps ("Peso con incremento"). Under a fixed
 * price without a quantity it estimates what one sale will deduct at the product's sale price.
 */
class AddPresentationDialog : public SaleModeDialog
{
    Q_OBJECT

public:
    /** @p salePriceCents and @p unit are the product's, for the estimate. */
    AddPresentationDialog(std::optional<qint64> salePriceCents, const QString& unit, QWidget* parent);

protected:
    std::optional<DraftSaleMode> readMode() const override;

private:
    QString selectedType() const;
    /** Shows the fields of the chosen type and the estimate that the typed values give. */
    void refresh();

    std::optional<qint64> _salePriceCents;
    QString _unit;
    QComboBox* _type;
    QLineEdit* _label;
    QLineEdit* _quantity;
    QLineEdit* _price;
    QLabel* _estimate;
    QLineEdit* _increment;
};

} // namespace korvel
