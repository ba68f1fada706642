#pragma once

#include "repositories/catalog_import_job.h"
#include "repositories/catalog_import_options.h"
#include "repositories/catalog_import_result.h"

#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace korvel {

class Repositories;

/**
 * Carries the catalogue between installations as a configuration file (CSV text, UTF-8, one line per
 * product) and brings in catalogues from other programs. Runs on the database worker.
 *
 * The import entry points exist twice: importConfigurationCsv() and importConfigurationCsvContent() run
 * a whole import at once (tests, and callers already inside a worker task); the prepare...() functions
 * give a checked CatalogImportJob that CatalogImportRunner writes chunk by chunk, letting sales and
 * network requests run between the chunks, as the screens do. Every fault of the file is found before
 * the first chunk is written. Errors are KorvelError with their Spanish message.
 */
class CatalogTransferRepository
{
public:
    static constexpr qint64 MaxConfigurationFileBytes = 104'857'600;
    static constexpr qint64 MaxSpreadsheetFileBytes = 26'214'400;

    explicit CatalogTransferRepository(Repositories& repositories);

    /**
     * The whole configuration file: the header and one line per unarchived product by name (binary
     * order). Without @p productIds medicines are left out (they travel in the medicine file); with it,
     * only those products, medicines included. Reads only.
     */
    QString buildConfigurationCsv(const std::optional<QSet<QString>>& productIds = std::nullopt);

    /** One cell of the file as the writer quotes it (see CatalogCsv::cell). */
    static QString csvCell(const QString& value);

    /**
     * Reads the file at @p path (trimmed) and checks it whole. Throws ArgumentError with
     * DatabaseFileGuard's message for one of the database's files, "No se encontró el archivo: <path>", "El catálogo
     * CSV supera el límite de 100 MB.", "El catálogo no es texto UTF-8 válido." and the text errors of
     * prepareConfigurationCsvContent().
     */
    std::unique_ptr<CatalogImportJob> prepareConfigurationCsv(const QString& path,
                                                              const NativeImportOptions& options = {});
    /** Checks @p text whole (limits, quotes, JSON cells); see ConfigurationCsvImport. */
    std::unique_ptr<CatalogImportJob> prepareConfigurationCsvContent(const QString& text,
                                                                     const NativeImportOptions& options = {});

    /**
     * Reads the workbook at @p path (trimmed) and its first sheet whole. Throws ArgumentError with
     * DatabaseFileGuard's message for one of the database's files, "No se encontró el archivo: <path>", "El catálogo
     * .xlsx supera el límite de 25 MB.", the long "No se pudo leer el archivo .xlsx — …" message for any workbook it
     * cannot read, and the row-limit and header errors of SpreadsheetXlsxImport.
     */
    std::unique_ptr<CatalogImportJob> prepareSpreadsheetXlsx(const QString& path,
                                                             const SpreadsheetImportOptions& options);
    /** prepareSpreadsheetXlsx() run to its end at once. */
    CatalogImportResult importSpreadsheetXlsx(const QString& path, const SpreadsheetImportOptions& options);

    /** prepareConfigurationCsv() run to its end at once. */
    CatalogImportResult importConfigurationCsv(const QString& path, const NativeImportOptions& options = {});
    /** prepareConfigurationCsvContent() run to its end at once. */
    CatalogImportResult importConfigurationCsvContent(const QString& text, const NativeImportOptions& options = {});

private:
    Repositories& _repositories;
};

} // namespace korvel
