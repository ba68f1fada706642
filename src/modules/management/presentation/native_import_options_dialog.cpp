/*
 * Asks which parts of a catalogue to keep and returns the answer as NativeImportOptions. The
 * constructor builds its rows and buttons with the shared import-option helpers and keeps the four
 * check boxes; ask() runs the dialog and reads them through options() once it is accepted.
 */
#include "modules/management/presentation/native_import_options_dialog.h"

#include "modules/management/presentation/import_option_rows.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace korvel {

NativeImportOptionsDialog::NativeImportOptionsDialog(QWidget* parent)
    : QDialog(parent)
{
    QVBoxLayout* column = importOptionsFrame(this, QStringLiteral("¿Qué datos conservar del catálogo Korvel?"));
    _stock = addImportOptionRow(
        column, QStringLiteral("stockCheckBox"), QStringLiteral("Existencias (inventario / stock)"),
        QStringLiteral("Activa para migrar equipo con todo y stock. Desactiva para importar catálogo limpio — los "
                       "productos sin existencia quedarán DESACTIVADOS hasta que les des entrada de mercancía."));
    _costPrices = addImportOptionRow(column, QStringLiteral("costPricesCheckBox"), QStringLiteral("Precios de compra"));
    _salePrices = addImportOptionRow(column, QStringLiteral("salePricesCheckBox"),
                                     QStringLiteral("Precios de venta y mayoreo"));
    _minimumStock = addImportOptionRow(column, QStringLiteral("minimumStockCheckBox"),
                                       QStringLiteral("Inventario mínimo (alertas)"));
    addImportOptionButtons(this, column);
    // Has to come after the rows are built, as it needs the check box made above.
    _stock->setFocus();
}

NativeImportOptions NativeImportOptionsDialog::options() const
{
    // Designated initialisers must follow the order in which the struct declares its fields, which
    // differs from the order of the rows on screen.
    return {.costPrices = _costPrices->isChecked(),
            .salePrices = _salePrices->isChecked(),
            .stock = _stock->isChecked(),
            .minimumStock = _minimumStock->isChecked()};
}

std::optional<NativeImportOptions> NativeImportOptionsDialog::ask(QWidget* parent)
{
    // The dialog lives on the stack, so its flags are copied out before it is destroyed on return.
    NativeImportOptionsDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.options();
}

} // namespace korvel
