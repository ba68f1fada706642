#pragma once

#include "database/tables/products_table.h"

class QWidget;

namespace korvel {

class AppServices;

/**
 * "Precio de <producto>": the sale price in pesos, changed in place. Saving ("Guardar" or Enter) with a
 * readable amount of 0 or more, by a user who still holds "change_prices" when it is written, stores it
 * as an inventory price update (the cost stays) and closes the dialog. Anything else changes nothing and
 * says why under the field, the dialog open with the typed text: an empty, unreadable, negative or too
 * large amount, a missing permission, or a member of a family that sets its price.
 */
void showProductPriceDialog(QWidget* parent, AppServices& services, const Product& product);

} // namespace korvel
