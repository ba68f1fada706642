#pragma once

#include <QSet>
#include <QString>
#include <optional>

namespace korvel {

/** What to take from a catalogue configuration file; names, codes and sale modes always come. */
struct NativeImportOptions
{
    /** "precio_compra". */
    bool costPrices = true;
    /** The sale price and "precio_mayoreo". */
    bool salePrices = true;
    /** The stock quantity ("existencia", "stock", "cantidad"). */
    bool stock = true;
    /** "stock_minimo_alerta". */
    bool minimumStock = true;
    /**
     * Internal codes of the products whose stock their medicine lots set right after (the lines of a
     * medicine catalogue file): their stock is taken as written, whatever their unit.
     */
    QSet<QString> stockSetByLots;

    bool operator==(const NativeImportOptions&) const = default;
};

/** What to take from another program's spreadsheet export. */
struct SpreadsheetImportOptions
{
    /** "P. Costo" as the cost price. */
    bool costPrices = true;
    /** "P. Venta" and "P. Mayoreo"; when off the sale price comes from the cost and the default margin. */
    bool salePrices = true;
    /** "Existencia" as the initial stock. */
    bool stock = true;
    /** "Inv. Mínimo" as the minimum stock. */
    bool minimumStock = true;
    /** The default margin percent of the pricing settings when the options were chosen. */
    std::optional<double> defaultMarginPercent;

    bool operator==(const SpreadsheetImportOptions&) const = default;
};

} // namespace korvel
