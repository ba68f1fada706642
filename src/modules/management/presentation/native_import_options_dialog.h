#pragma once

#include "repositories/catalog_import_options.h"

#include <QDialog>
#include <optional>

class QCheckBox;

namespace korvel {

/**
 * "¿Qué datos conservar del catálogo Korvel?": four ticks, all on when it opens (stock, purchase prices,
 * sale and wholesale prices, minimum stock). "Importar" accepts them; "Cancelar" or Escape gives nothing.
 */
class NativeImportOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NativeImportOptionsDialog(QWidget* parent = nullptr);

    /** The flags as ticked now. */
    NativeImportOptions options() const;

    /** Opens the dialog modally; the chosen flags, or nothing when cancelled. */
    static std::optional<NativeImportOptions> ask(QWidget* parent);

private:
    QCheckBox* _stock;
    QCheckBox* _costPrices;
    QCheckBox* _salePrices;
    QCheckBox* _minimumStock;
};

} // namespace korvel
