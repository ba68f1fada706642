#pragma once

#include "repositories/inventory_repository.h"

#include <QString>
#include <vector>

class QWidget;

namespace korvel {

/**
 * What the cashier reads about goods a return or a cancellation gave back that did not go back to the stock:
 * "No regresó a inventario:" and one bullet per line naming the quantity, the product and why. Empty when
 * everything went back.
 */
QString stockNotRestoredText(const std::vector<StockNotRestored>& notRestored);

/**
 * Once a cancellation is stored, opens a message box titled @p title with stockNotRestoredText and a "Listo"
 * button; nothing when everything went back.
 */
void showStockNotRestored(QWidget* parent, const QString& objectName, const QString& title,
                          const std::vector<StockNotRestored>& notRestored);

} // namespace korvel
