#include "repositories/medicine_catalog_repository.h"

#include "core/catalog/decimal_text.h"
#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "database/tables/medicine_batches_table.h"
#include "database/tables/medicine_products_table.h"
#include "database/tables/products_table.h"
#include "korvel_core_sql/database_file_guard.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/catalog_transfer_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/repository_context.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <cmath>

namespace korvel {

namespace {

const QString formatTag = QStringLiteral("KVMED1");

/** An expiry day as the file writes it: local midnight with milliseconds and no zone. */
QString dayText(const QDateTime& day)
{
    return day.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

KorvelJsonValue text(const QString& value)
{
    return KorvelJsonValue(value);
}

/** The lead days of an entry: a whole number (30.0 reads as 30), otherwise the default. */
qint64 leadDays(const KorvelJsonValue& value)
{
    if (!value.isNumber())
        return MedicineCatalogRepository::DefaultAlertLeadDays;
    const std::optional<qint64> whole = value.toInt64();
    const double number = value.toDouble();
    if (!whole || !std::isfinite(number) || double(*whole) != number)
        return MedicineCatalogRepository::DefaultAlertLeadDays;
    return *whole;
}

/** The calendar day written in an ISO-8601 date or date and time, whatever zone follows it. */
std::optional<QDate> writtenDay(const KorvelJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString written = value.text().trimmed();
    QDate day = QDate::fromString(written, Qt::ISODate);
    if (!day.isValid()) {
        const QDateTime moment = QDateTime::fromString(written, Qt::ISODateWithMs);
        if (moment.isValid())
            day = moment.date();
    }
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

/** The lot number as the file writes it, trimmed; empty when it is no text. */
QString lotNumberOf(const KorvelJsonObject& lot)
{
    const KorvelJsonValue number = lot.value(u"lotNumber");
    return number.isString() ? number.text().trimmed() : QString();
}

/** A lot quantity that is present must be a number that fits a stock: one that is not refuses the file. */
void requireReadableQuantity(const KorvelJsonObject& lot)
{
    const KorvelJsonValue quantity = lot.value(u"quantity");
    if (quantity.isNull())
        return;
    bool readable = quantity.isNumber();
    if (readable)
        readable = std::isfinite(QLocale::c().toDouble(quantity.text(), &readable)) && readable;
    if (!readable)
        throw ArgumentError(QStringLiteral("La cantidad del lote ") + lotNumberOf(lot)
                            + QStringLiteral(" no es un número."));
}

/**
 * The units a lot of @p product holds as the file writes them. A medicine sold by the piece holds whole boxes, as a
 * receipt does (a near-whole amount is the whole number it stands for): an older file's half box is refused naming
 * its lot rather than put in stock, and so is a lot past the largest quantity.
 */
double restoredLotQuantity(const Product& product, const QString& lotNumber, double quantity)
{
    const QString prefix = QStringLiteral("Lote ") + lotNumber + QStringLiteral(": ");
    if (const QString refusal = EntryBounds::storedQuantityRefusal(StoredQuantity::Lot, quantity); !refusal.isEmpty())
        throw ArgumentError(prefix + refusal);
    const std::optional<double> whole = SaleQuantityRule::wholeStockUnits(product.itemType, product.unit, quantity);
    if (!whole)
        throw ArgumentError(prefix + SaleQuantityRule::fractionOfPieceMessage());
    return *whole;
}

/**
 * Finds every fault that would stop the medicine part once it is writing, so that a refused file is
 * refused before its catalogue part writes anything.
 */
void checkMedicineEntries(const KorvelJsonArray& medicines)
{
    for (const KorvelJsonValue& entry : medicines) {
        if (!entry.isObject())
            continue;
        const KorvelJsonValue batches = entry.toObject().value(u"batches");
        if (!batches.isArray())
            continue;
        for (const KorvelJsonValue& lot : batches.toArray()) {
            if (lot.isObject())
                requireReadableQuantity(lot.toObject());
        }
    }
}

/** "Línea <n>: <reason>" of the first line the catalogue part refused. */
QString failedLineMessage(const CatalogImportResult& result)
{
    if (result.failures.empty())
        return QStringLiteral("El catálogo de medicamentos tiene líneas que no se pudieron importar.");
    const CatalogImportFailure& first = result.failures.front();
    return QStringLiteral("Línea ") + QString::number(first.line) + QStringLiteral(": ") + first.reason;
}

} // namespace

MedicineCatalogRepository::MedicineCatalogRepository(const RepositoryContext& context,
                                                     CatalogTransferRepository& catalogTransfer,
                                                     InventoryRepository& inventory)
    : _context(context)
    , _database(context.database)
    , _catalogTransfer(catalogTransfer)
    , _inventory(inventory)
{ }

// Export

QString MedicineCatalogRepository::buildPayload()
{
    SqlConnection& db = _database.connection();
    const std::vector<MedicineProduct> medicines
        = db.select<MedicineProductsTable>(QStringLiteral("SELECT * FROM medicine_products ORDER BY rowid"));
    QSet<QString> productIds;
    for (const MedicineProduct& medicine : medicines)
        productIds.insert(medicine.productId);
    const QString catalogCsv = _catalogTransfer.buildConfigurationCsv(productIds);

    QHash<QString, QString> internalCodes;
    for (const auto& row : db.rows(QStringLiteral("SELECT p.id, p.internal_code FROM products p"
                                                  " JOIN medicine_products m ON m.product_id = p.id")))
        internalCodes.insert(row[0].toText(), row[1].toText());
    QHash<QString, KorvelJsonArray> batchesByProduct;
    for (const MedicineBatch& batch : db.select<MedicineBatchesTable>(QStringLiteral(
             "SELECT * FROM medicine_batches WHERE quantity > 0 ORDER BY expires_at, created_at, rowid"))) {
        batchesByProduct[batch.productId].push_back(KorvelJsonObject {
            {QStringLiteral("lotNumber"), text(batch.lotNumber)},
            {QStringLiteral("expiresAt"), text(dayText(batch.expiresAt))},
            {QStringLiteral("quantity"), KorvelJsonValue::number(decimalText(batch.quantity))},
            {QStringLiteral("defective"), KorvelJsonValue(batch.defective)},
        });
    }

    KorvelJsonArray entries;
    for (const MedicineProduct& medicine : medicines) {
        const auto code = internalCodes.constFind(medicine.productId);
        if (code == internalCodes.constEnd())
            continue;
        entries.push_back(KorvelJsonObject {
            {QStringLiteral("internalCode"), text(*code)},
            {QStringLiteral("alertLeadDays"), KorvelJsonValue(medicine.alertLeadDays)},
            {QStringLiteral("batches"), KorvelJsonValue(batchesByProduct.value(medicine.productId))},
        });
    }
    return toCompactJson(KorvelJsonObject {
        {QStringLiteral("format"), text(formatTag)},
        {QStringLiteral("catalogCsv"), text(catalogCsv)},
        {QStringLiteral("medicines"), KorvelJsonValue(std::move(entries))},
    });
}

// Import

MedicineCatalogFile MedicineCatalogRepository::readFile(const QString& path)
{
    DatabaseFileGuard::check(path);
    const QFileInfo info(path);
    if (!info.isFile())
        throw ArgumentError(QStringLiteral("No se encontró el archivo: ") + path);
    // Checked before reading: the whole text is held in memory.
    if (info.size() > MaxFileBytes)
        throw ArgumentError(QStringLiteral("El catálogo de medicamentos supera el límite de 200 MB."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ArgumentError(QStringLiteral("No se pudo leer el archivo: ") + file.errorString());
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes)
        throw ArgumentError(QStringLiteral("El catálogo de medicamentos supera el límite de 200 MB."));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString content = utf8.decode(bytes);
    if (utf8.hasError())
        throw ArgumentError(QStringLiteral("El catálogo de medicamentos no es texto UTF-8 válido."));

    KorvelJsonValue root;
    try {
        root = parseKorvelJson(content, KorvelJsonLimits::file());
    } catch (const KorvelJsonSizeError&) {
        throw ArgumentError(tooManyEntriesMessage());
    }
    if (!root.isObject() || root.toObject().value(u"format") != text(formatTag))
        throw ArgumentError(QStringLiteral("Formato de medicamentos inválido."));
    const KorvelJsonObject& object = root.toObject();
    const KorvelJsonValue catalogCsv = object.value(u"catalogCsv");
    const KorvelJsonValue medicines = object.value(u"medicines");
    if (!catalogCsv.isString() || !medicines.isArray())
        throw ArgumentError(QStringLiteral("El catálogo de medicamentos está incompleto."));
    checkMedicineEntries(medicines.toArray());
    return {catalogCsv.text(), medicines.toArray()};
}

NativeImportOptions MedicineCatalogRepository::catalogOptions(bool restoreBatches, const KorvelJsonArray& medicines)
{
    NativeImportOptions options;
    options.stock = restoreBatches;
    for (const KorvelJsonValue& entry : medicines) {
        const KorvelJsonValue code = entry.isObject() ? entry.toObject().value(u"internalCode") : KorvelJsonValue();
        if (code.isString())
            options.stockSetByLots.insert(code.text());
    }
    return options;
}

MedicineCatalogImportResult MedicineCatalogRepository::importMedicines(const MedicineCatalogFile& file,
                                                                       bool restoreBatches,
                                                                       const CatalogImportResult& catalogResult)
{
    struct Target
    {
        QString id;
        QString inventoryMode;
    };
    SqlConnection& db = _database.connection();
    // Imports can leave several products with one internal code: the one not archived, then the oldest.
    QHash<QString, Target> byCode;
    for (const auto& row : db.rows(QStringLiteral("SELECT internal_code, id, inventory_mode FROM products"
                                                  " ORDER BY archived, created_at, id"))) {
        if (!byCode.contains(row[0].toText()))
            byCode.insert(row[0].toText(), {row[1].toText(), row[2].toText()});
    }

    MedicineCatalogImportResult result {catalogResult};
    db.transaction([&] {
        for (const KorvelJsonValue& entry : file.medicines) {
            if (!entry.isObject())
                continue;
            const KorvelJsonObject& medicine = entry.toObject();
            const KorvelJsonValue code = medicine.value(u"internalCode");
            const auto target = code.isString() ? byCode.constFind(code.text()) : byCode.constEnd();
            // A product whose stock is its family's cannot keep its stock equal to its own lots.
            if (target == byCode.constEnd() || target->inventoryMode == QStringLiteral("shared"))
                continue;
            // Written directly: a service named by the file becomes a medicine too.
            db.execute(
                QStringLiteral("INSERT INTO medicine_products (product_id, alert_lead_days) VALUES (?, ?)"
                               " ON CONFLICT (product_id) DO UPDATE SET alert_lead_days = excluded.alert_lead_days"),
                {target->id, leadDays(medicine.value(u"alertLeadDays"))});
            ++result.medicinesImported;
            if (!restoreBatches)
                continue;
            const auto [restored, total] = this->restoreBatches(target->id, medicine.value(u"batches"));
            result.batchesRestored += restored;
            const double difference = total - _inventory.getProductQuantity(target->id);
            if (std::abs(difference) > InventoryRepository::Tolerance)
                _inventory.adjustProductStock(target->id, ImportReason, difference, {.allowMedicine = true});
        }
    });
    return result;
}

std::pair<int, double> MedicineCatalogRepository::restoreBatches(const QString& productId,
                                                                 const KorvelJsonValue& batches)
{
    SqlConnection& db = _database.connection();
    const QDateTime at = _context.clock.now();
    // Lots are never deleted: the ones the file does not bring are emptied.
    db.execute(QStringLiteral("UPDATE medicine_batches SET quantity = 0.0, updated_at = ? WHERE product_id = ?"),
               {at, productId});
    const Product product = *db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId});
    int restored = 0;
    for (const KorvelJsonValue& entry : batches.isArray() ? batches.toArray() : KorvelJsonArray()) {
        if (!entry.isObject())
            continue;
        const KorvelJsonObject& lot = entry.toObject();
        const QString lotNumber = lotNumberOf(lot);
        const std::optional<QDate> day = writtenDay(lot.value(u"expiresAt"));
        const KorvelJsonValue quantity = lot.value(u"quantity");
        requireReadableQuantity(lot);
        if (lotNumber.isEmpty() || !day || quantity.isNull() || !(quantity.toDouble() >= 0))
            continue;

        const double units = restoredLotQuantity(product, lotNumber, quantity.toDouble());
        const QDateTime expiry = day->startOfDay();
        const bool defective = lot.value(u"defective") == KorvelJsonValue(true);
        const std::optional<MedicineBatch> existing = db.selectOne<MedicineBatchesTable>(
            QStringLiteral("SELECT * FROM medicine_batches WHERE product_id = ? AND lot_number = ? AND expires_at = ?"),
            {productId, lotNumber, expiry});
        if (existing) {
            MedicineBatchesCompanion change;
            change.quantity = units;
            change.defective = defective;
            change.updatedAt = at;
            db.update(MedicineBatchesTable(), change, QStringLiteral("id = ?"), {existing->id});
        } else {
            MedicineBatchesCompanion row = MedicineBatchesCompanion::insert(newRowId(), productId, lotNumber, expiry);
            row.quantity = units;
            row.defective = defective;
            row.createdAt = at;
            row.updatedAt = at;
            db.insert(MedicineBatchesTable(), row);
        }
        ++restored;
    }
    // What the lots hold now, so a lot the file repeats does not count twice in the stock.
    const std::optional<SqlValue> total = db.scalar(
        QStringLiteral("SELECT COALESCE(SUM(quantity), 0.0) FROM medicine_batches WHERE product_id = ?"), {productId});
    return {restored, total ? total->toReal() : 0.0};
}

MedicineCatalogImportResult MedicineCatalogRepository::importFile(const QString& path, bool restoreBatches)
{
    const MedicineCatalogFile file = readFile(path);
    // Both parts in one transaction: a write that fails in the medicine part takes the catalogue part back.
    return _database.connection().transaction([&] {
        const CatalogImportResult catalogResult = _catalogTransfer.importConfigurationCsvContent(
            file.catalogCsv, catalogOptions(restoreBatches, file.medicines));
        // The file moves a pharmacy whole: a line the catalogue part left out refuses it, by its line.
        if (catalogResult.failed > 0)
            throw ArgumentError(failedLineMessage(catalogResult));
        return importMedicines(file, restoreBatches, catalogResult);
    });
}

} // namespace korvel
