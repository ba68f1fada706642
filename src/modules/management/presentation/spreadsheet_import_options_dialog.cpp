/*
 * Builds a modal form of four checkboxes and turns their state into import options. The
 * explanation under the sale prices box follows that box and the default margin given at
 * construction, which is also passed on unchanged in the result. Callers normally go through ask,
 * which runs the dialog and reads the boxes only after it was accepted.
 */
#include "modules/management/presentation/spreadsheet_import_options_dialog.h"

#include "modules/management/presentation/import_option_rows.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

SpreadsheetImportOptionsDialog::SpreadsheetImportOptionsDialog(std::optional<double> defaultMarginPercent,
                                                               QWidget* parent)
    : QDialog(parent)
    , _defaultMarginPercent(defaultMarginPercent)
{
    QVBoxLayout* column = importOptionsFrame(this, QStringLiteral("¿Qué datos conservar del catálogo?"));
    _costPrices = addImportOptionRow(column, QStringLiteral("costPricesCheckBox"), QStringLiteral("Precios de compra"));
    // The row also hands back its explanation label, which explainSalePrices writes to, so this
    // must come before the first call to it.
    _salePrices = addImportOptionRow(column, QStringLiteral("salePricesCheckBox"), QStringLiteral("Precios de venta"),
                                     {}, &_salePricesExplanation);
    _stock = addImportOptionRow(column, QStringLiteral("stockCheckBox"), QStringLiteral("Existencias (inventario)"),
                                QStringLiteral("Desmárcalo si prefieres contar tu inventario real desde cero."));
    _minimumStock = addImportOptionRow(column, QStringLiteral("minimumStockCheckBox"),
                                       QStringLiteral("Inventario mínimo (alertas)"));
    addImportOptionButtons(this, column);
    connect(_salePrices, &QCheckBox::toggled, this, &SpreadsheetImportOptionsDialog::explainSalePrices);
    // toggled fires only on a change, so the text for the opening state has to be set by hand.
    explainSalePrices();
    _costPrices->setFocus();
}

void SpreadsheetImportOptionsDialog::explainSalePrices()
{
    if (_salePrices->isChecked()) {
        _salePricesExplanation->setText(QStringLiteral("Se usan los precios de venta del archivo."));
    } else if (_defaultMarginPercent) {
        // A margin of 0 still counts as configured and reads "0.0%"; only an absent one reaches
        // the last branch. The label rounds to one decimal, so 33.333 shows as "33.3%", while
        // options returns the full value.
        _salePricesExplanation->setText(QStringLiteral("Se calcularán con tu ganancia predeterminada (")
                                        + QString::number(*_defaultMarginPercent, 'f', 1)
                                        + QStringLiteral("%) sobre el precio de compra."));
    } else {
        _salePricesExplanation->setText(
            QStringLiteral("SIN ganancia predeterminada configurada: los productos quedarán en $0 hasta que los "
                           "actualices (configúrala en Reglas)."));
    }
}

SpreadsheetImportOptions SpreadsheetImportOptionsDialog::options() const
{
    return {.costPrices = _costPrices->isChecked(),
            .salePrices = _salePrices->isChecked(),
            .stock = _stock->isChecked(),
            .minimumStock = _minimumStock->isChecked(),
            .defaultMarginPercent = _defaultMarginPercent};
}

std::optional<SpreadsheetImportOptions> SpreadsheetImportOptionsDialog::ask(QWidget* parent,
                                                                            std::optional<double> defaultMarginPercent)
{
    // exec blocks until the dialog closes, so it can live on the stack; the options are copied out
    // before it is destroyed.
    SpreadsheetImportOptionsDialog dialog(defaultMarginPercent, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.options();
}

} // namespace korvel
