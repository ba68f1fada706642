#pragma once

#include "repositories/catalog_import_options.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QLabel;

namespace korvel {

/**
 * "¿Qué datos conservar del catálogo?": purchase prices, sale prices (whose explanation says where prices
 * come from when unticked), stock and minimum stock, all on when it opens. "Importar" accepts them with
 * the default margin read when the dialog opened; "Cancelar" or Escape gives nothing.
 */
class SpreadsheetImportOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    SpreadsheetImportOptionsDialog(std::optional<double> defaultMarginPercent, QWidget* parent = nullptr);

    SpreadsheetImportOptions options() const;

    /** Opens the dialog modally; the chosen options, or nothing when cancelled. */
    static std::optional<SpreadsheetImportOptions> ask(QWidget* parent, std::optional<double> defaultMarginPercent);

private:
    void explainSalePrices();

    std::optional<double> _defaultMarginPercent;
    QCheckBox* _costPrices;
    QCheckBox* _salePrices;
    QLabel* _salePricesExplanation = nullptr;
    QCheckBox* _stock;
    QCheckBox* _minimumStock;
};

} // namespace korvel
