/*
 * Builds a Spanish bulleted text from the goods that did not return to stock and shows it in a
 * message box, with an empty list meaning nothing to report.
 */
#include "shared/widgets/stock_not_restored_text.h"

#include "core/catalog/product_display.h"
#include "shared/widgets/titled_message_box.h"

namespace korvel {

QString stockNotRestoredText(const std::vector<StockNotRestored>& notRestored)
{
    if (notRestored.empty())
        return {};
    QString text = QStringLiteral("No regresó a inventario:");
    for (const StockNotRestored& left : notRestored)
        text += QStringLiteral("\n• ") + formatQuantityValue(left.quantity) + QStringLiteral(" de «") + left.productName
            + QStringLiteral("». ") + left.why;
    return text;
}

void showStockNotRestored(QWidget* parent, const QString& objectName, const QString& title,
                          const std::vector<StockNotRestored>& notRestored)
{
    if (notRestored.empty())
        return;
    QMessageBox* box = titledMessageBox(parent, objectName, title, stockNotRestoredText(notRestored));
    box->addButton(QStringLiteral("Listo"), QMessageBox::AcceptRole);
    // open() returns at once without waiting for an answer, and the box deletes itself on closing,
    // so the pointer must not be kept.
    box->open();
}

} // namespace korvel
