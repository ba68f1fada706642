#pragma once

#include "korvel_lan_bridge/korvel_json.h"
#include "repositories/catalog_import_options.h"
#include "repositories/catalog_import_result.h"

#include <QString>

namespace korvel {

class CatalogTransferRepository;
class InventoryRepository;
class KorvelDatabase;
struct RepositoryContext;

/** The outcome of importing a medicine catalogue file. */
struct MedicineCatalogImportResult
{
    /** The counts of the file's catalogue part, as the catalogue import gave them. */
    CatalogImportResult catalogResult;
    int medicinesImported = 0;
    int batchesRestored = 0;

    bool operator==(const MedicineCatalogImportResult&) const = default;
};

/** A medicine catalogue file that was read and checked, before anything of it is written. */
struct MedicineCatalogFile
{
    /** The catalogue configuration text of the medicines' products. */
    QString catalogCsv;
    /** The "medicines" entries as they came; each is checked when it is imported. */
    KorvelJsonArray medicines;
};

/**
 * The medicine catalogue file (".kvm"): one compact JSON object with "format" "KVMED1", "catalogCsv"
 * (the catalogue configuration text of the medicines' products) and "medicines" (internal code, alert
 * lead days and the lots with units left, with expiry, quantity and defective flag). It moves a
 * pharmacy's medicines to another installation, with or without their lots and stock.
 *
 * Runs on the database worker. Failures are KorvelError with a Spanish message.
 */
class MedicineCatalogRepository
{
public:
    /** Files above this size are refused before they are read. */
    static constexpr qint64 MaxFileBytes = 200LL * 1024 * 1024;
    /** The lead days of an entry without a usable number. */
    static constexpr int DefaultAlertLeadDays = 90;
    static inline const QString ImportReason = QStringLiteral("Importación de catálogo de medicamentos");

    /** The refusal of a file within the size limit that holds more entries than a file may. */
    static QString tooManyEntriesMessage()
    {
        return QStringLiteral("El catálogo de medicamentos es demasiado grande: tiene más datos de los que se pueden "
                              "importar de una vez.");
    }

    MedicineCatalogRepository(const RepositoryContext& context, CatalogTransferRepository& catalogTransfer,
                              InventoryRepository& inventory);

    /** The file's text: every medicine, archived ones included; their lots with units left, earliest first. */
    QString buildPayload();

    /**
     * Reads the file at @p path and checks it whole: none of the database's files (DatabaseFileGuard's
     * message), present, at most 200 MB, JSON within the limits of files (KorvelJsonLimits::file(), else
     * tooManyEntriesMessage()), "format" "KVMED1",
     * "catalogCsv" a text, "medicines" a list, and every lot quantity that is present a finite number
     * ("La cantidad del lote <número> no es un número."). Writes nothing. Throws ArgumentError, or
     * KorvelJsonFormatError for a text that is not JSON.
     */
    MedicineCatalogFile readFile(const QString& path);

    /**
     * readFile(), then the catalogue part and importMedicines() in one transaction: all or nothing. A
     * catalogue line that cannot be imported (a negative price, a text too long) refuses the whole file
     * with ArgumentError "Línea <n>: <reason>". The one way a medicine catalogue file is imported.
     */
    MedicineCatalogImportResult importFile(const QString& path, bool restoreBatches);

private:
    /**
     * The options of the catalogue part: all of them when the lots are restored, else everything but
     * the stock. The stock of the products @p medicines names is set by their lots.
     */
    static NativeImportOptions catalogOptions(bool restoreBatches, const KorvelJsonArray& medicines);

    /**
     * The medicine part, in one transaction, after the catalogue part gave @p catalogResult: each entry
     * joins the product with its internal code (not archived first, then the oldest), becomes a medicine
     * with its lead days and, with @p restoreBatches, has its lots replaced by the file's and its stock
     * brought to their total. Entries whose product is unknown or keeps its stock in its family are
     * skipped. A lot quantity that is present but no number fails it all (nothing of this part stays).
     */
    MedicineCatalogImportResult importMedicines(const MedicineCatalogFile& file, bool restoreBatches,
                                                const CatalogImportResult& catalogResult = {});

    /** Restores the lots of one entry; gives the lots restored and their total quantity. */
    std::pair<int, double> restoreBatches(const QString& productId, const KorvelJsonValue& batches);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    CatalogTransferRepository& _catalogTransfer;
    InventoryRepository& _inventory;
};

} // namespace korvel
