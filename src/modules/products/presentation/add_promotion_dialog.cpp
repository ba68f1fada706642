/*
 * Collects a promotion's label, quantity, price and way of applying as typed. The values stay as
 * text in the fields until readMode hands them to SaleModeInput::promotion, which decides whether
 * they make a promotion, so this class does no checking of its own.
 */
#include "modules/products/presentation/add_promotion_dialog.h"

#include "modules/products/application/sale_mode_input.h"

#include <QComboBox>
#include <QLineEdit>

namespace korvel {

AddPromotionDialog::AddPromotionDialog(const QString& unit, QWidget* parent)
    : SaleModeDialog(QStringLiteral("Agregar promoción"), unit, parent)
{
    setObjectName(QStringLiteral("addPromotionDialog"));
    _label = addField(QStringLiteral("promotionLabelLineEdit"), QStringLiteral("Etiqueta opcional"),
                      QStringLiteral("Ej. 3 por 15"), false);
    _quantity = addQuantityField(QStringLiteral("promotionQuantityLineEdit"), QStringLiteral("Cantidad requerida"),
                                 QStringLiteral("Ej. 3"));
    _price = addPriceField(QStringLiteral("promotionPriceLineEdit"), QStringLiteral("Precio promocional total"),
                           QStringLiteral("Ej. 15"));
    _application = addChoice(QStringLiteral("promotionApplicationComboBox"), QStringLiteral("Aplicación"));
    // The boolean item data is what readMode passes on as autoApply. The manual choice is added
    // first, which makes it the initial selection.
    _application->addItem(QStringLiteral("Manual con F11"), false);
    _application->addItem(QStringLiteral("Automática"), true);
    _quantity->setFocus();
}

std::optional<DraftSaleMode> AddPromotionDialog::readMode() const
{
    // Typing 3 and 15 with "Automática" gives a quantity of 3, a price of 1500 cents and autoApply
    // true.
    return SaleModeInput::promotion({.label = _label->text(),
                                     .quantity = _quantity->text(),
                                     .price = _price->text(),
                                     .autoApply = _application->currentData().toBool()});
}

} // namespace korvel
