#pragma once

#include "core/catalog/xlsx_reader.h"
#include "repositories/catalog_import_job.h"
#include "repositories/catalog_import_options.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace korvel {

class Repositories;

/**
 * The import of another program's spreadsheet export: only rows whose code is new create a product (with
 * its initial stock through the stock adjustment); a known code is skipped and its product never
 * touched; a name equal to the full name of an active product creates the product pending review.
 * Rows are written 500 per transaction with a 5 ms pause after each.
 */
class SpreadsheetXlsxImport : public CatalogImportJob
{
public:
    static constexpr int ChunkRows = 500;
    static constexpr qsizetype MaxDataRows = 100'000;

    /**
     * Takes the first sheet, read with the columns of columnsOf. Throws ArgumentError for more than
     * MaxDataRows rows after the header or without the code and product columns.
     */
    SpreadsheetXlsxImport(Repositories& repositories, XlsxSheet sheet, const SpreadsheetImportOptions& options,
                          QElapsedTimer stopwatch);

    bool hasNextChunk() const override;
    std::chrono::milliseconds pause() const override { return std::chrono::milliseconds(5); }

    /**
     * The sheet columns of the column table (code, product, cost, sale and wholesale price, department,
     * stock, minimum stock, sale kind) found in the first row @p header, -1 for one that is absent: the
     * only columns the reader keeps.
     */
    static QList<int> columnsOf(const QStringList& header);

    /** Whether a department names a real category (not blank, not "- sin departamento -"). */
    static bool isRealDepartment(const QString& name);

protected:
    void loadWorkingState() override;
    void writeChunk() override;
    CatalogImportResult summarize() override;

private:
    enum Column
    {
        Code,
        Name,
        CostPrice,
        SalePrice,
        WholesalePrice,
        Department,
        Stock,
        MinimumStock,
        SaleKind,
        ColumnCount
    };

    /** Imports the data row at @p index (0 for the row after the header). */
    void importRow(size_t index);
    /** Counts the data row at @p index as failed and, among the first ones, names @p column and @p reason. */
    void failRow(size_t index, Column column, const QString& reason);
    /** The sale price of a row whose file gives none: the default margin added to the cost; 0 without either. */
    qint64 priceFromMargin(std::optional<qint64> costPrice) const;
    QString cell(const QStringList& row, Column column) const;
    /**
     * The amount of a price cell of the row at @p index, blank for an empty cell, or the @p refusal that fails
     * the row. A text cell is read as a money field reads it (a leading "$" aside); a number cell holds a
     * real number, read to the cent it stands for, binary noise aside, but never rounded from a third decimal.
     */
    std::optional<qint64> priceCell(size_t index, Column column, QString& refusal) const;
    /**
     * The quantity of a stock cell of the row at @p index, nothing for an empty cell, or the @p refusal that fails
     * the row: a text cell is read as the owner wrote it (QuantityText: "2,500" and "abc" are refused), a number
     * cell holds the spreadsheet's own real number.
     */
    std::optional<double> quantityCell(size_t index, Column column, QString& refusal) const;
    /** Whether the sheet holds the cell of the row at @p index in @p column as a number, not as text. */
    bool isNumberCell(size_t index, Column column) const;
    std::optional<QString> fastEnsureCategory(const QString& name);

    Repositories& _repositories;
    XlsxSheet _sheet;
    SpreadsheetImportOptions _options;
    QElapsedTimer _stopwatch;
    int _columns[ColumnCount];
    size_t _nextRow = 0;
    bool _empty = false;

    QSet<QString> _knownCodes;
    QHash<QString, QString> _categories;
    QSet<QString> _similarityTexts;

    int _created = 0;
    int _skipped = 0;
    int _failed = 0;
    int _sentToReview = 0;
    std::vector<CatalogImportFailure> _failures;
};

} // namespace korvel
