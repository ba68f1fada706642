#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace korvel {

/** One record of a catalogue CSV text: its cells and the file line (from 1) where it starts. */
struct CatalogCsvRecord
{
    int line = 0;
    QStringList cells;
    /** True when the record holds nothing but white space; such records are skipped, not failed. */
    bool blank = false;
};

/**
 * The comma-separated text of the catalogue configuration file: writing one cell, normalising a header
 * and splitting a whole text into records.
 *
 * Records end at a line feed, a carriage return plus line feed or a lone carriage return. Within a line
 * a double quote toggles quoting wherever it stands and two double quotes inside quotes give one; a comma
 * outside quotes ends the cell. A cell that begins with a double quote continues across line breaks
 * (kept as written) until its quote closes, so a cell the writer quoted for its line feed reads back
 * whole.
 */
class CatalogCsv
{
public:
    /**
     * @p value as a cell: as it is, unless it holds a double quote, a comma, a line feed or a carriage
     * return; then enclosed in double quotes with each inner double quote doubled. A carriage return is
     * quoted too because the reader ends a line at a lone one: unquoted, a name holding one would come back
     * as two broken lines. No formula guard: the file goes back into this system, not into a spreadsheet.
     */
    static QString cell(const QString& value);

    /**
     * A header as the import compares it: trimmed (a byte-order mark counts as white space), lower-cased,
     * á é í ó ú without their accents (ü and ñ stay), runs of underscores and white space made one blank.
     * "Código_Interno" gives "codigo interno".
     */
    static QString normalizeHeader(const QString& text);

    /** The physical lines of @p text; a final line break does not make an extra empty line. */
    static qsizetype lineCount(QStringView text);

    /**
     * Every record of @p text in order, blank ones included. Throws ArgumentError "El catálogo tiene
     * comillas sin cerrar en la línea n." when a quote stays open at the end of a line whose cell did not
     * begin with it, or at the end of the text (n: where that quote opened).
     */
    static std::vector<CatalogCsvRecord> records(QStringView text);
};

} // namespace korvel
