/*
 * Writes the catalogue out as CSV text and turns files or text into import jobs. The export first
 * gathers categories, families, stock, codes and sale modes into maps, then walks the products
 * once and joins each with its entries by id. The prepare functions check the path and size, read
 * the content and hand it to a job, together with a stopwatch started before the reading; the
 * import functions prepare a job and run it through at once.
 */
#include "repositories/catalog_transfer_repository.h"

#include "core/catalog/catalog_csv.h"
#include "core/catalog/decimal_text.h"
#include "korvel_core_sql/database_file_guard.h"
#include "korvel_errors/korvel_error.h"
#include "repositories/configuration_csv_import.h"
#include "repositories/repositories.h"
#include "repositories/selling_stock.h"
#include "repositories/spreadsheet_xlsx_import.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <cmath>

namespace korvel {

using namespace Qt::StringLiterals;

namespace {

// The order must match the list of cells in buildConfigurationCsv(), which is matched to these 21
// names by position alone.
const QStringList ConfigurationHeaders {
    u"codigo_interno"_s, u"nombre_visible"_s,      u"nombre_ticket"_s,     u"marca"_s,
    u"tipo_producto"_s,  u"variante"_s,            u"presentacion"_s,      u"unidad_presentacion"_s,
    u"categoria"_s,      u"familia"_s,             u"precio_compra"_s,     u"precio_venta"_s,
    u"precio_mayoreo"_s, u"precio_especial_1"_s,   u"precio_especial_2"_s, u"stock_minimo_alerta"_s,
    u"existencia"_s,     u"iva_bps"_s,             u"forma_venta"_s,       u"codigos_json"_s,
    u"reglas_json"_s,
};

/** Cents as pesos with two decimals and a point, a minus only when negative: -300 gives -3.00. */
QString pesos(qint64 cents)
{
    // Negating as unsigned also works for the lowest qint64, whose positive value does not fit in
    // the signed type. The sign is written apart because the whole part can lose it: -5 has
    // magnitude 5, so 5 / 100 gives 0 and 5 % 100 gives 05, for -0.05.
    const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    return (cents < 0 ? u"-"_s : QString()) + QString::number(magnitude / 100) + u'.'
        + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString pesos(const std::optional<qint64>& cents)
{
    // An amount that is not set gives an empty cell, which stays distinct from 0.00 for a price of
    // zero.
    return cents ? pesos(*cents) : QString();
}

/** A quantity without decimals when whole (600), else with exactly three (2.500). */
QString quantity(double value)
{
    // The bound keeps the cast within qint64, since casting a double out of range is undefined.
    // Larger whole values, and NaN, which is unequal to itself, take the decimal form below.
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 3);
}

QString quantity(const std::optional<double>& value)
{
    // As with prices, a missing value leaves the cell empty, while zero gives 0.
    return value ? quantity(*value) : QString();
}

/** A JSON string literal; only what JSON requires is escaped, other characters stay as they are. */
QString jsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(u'"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': out.append(u"\\\""_s); break;
        case u'\\': out.append(u"\\\\"_s); break;
        case u'\b': out.append(u"\\b"_s); break;
        case u'\f': out.append(u"\\f"_s); break;
        case u'\n': out.append(u"\\n"_s); break;
        case u'\r': out.append(u"\\r"_s); break;
        case u'\t': out.append(u"\\t"_s); break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(u'"');
    return out;
}

QString jsonOptionalString(const SqlValue& value)
{
    // NULL becomes a bare null and an empty text becomes "", so the two stay apart in the file.
    return value.isNull() ? u"null"_s : jsonString(value.toText());
}

QString jsonOptionalReal(const SqlValue& value)
{
    return value.isNull() ? u"null"_s : decimalText(value.toReal());
}

QString jsonOptionalMoney(const SqlValue& value)
{
    // Money is written as a quoted string with two decimals, not as a JSON number: 1250 cents
    // gives "12.50".
    return value.isNull() ? u"null"_s : jsonString(pesos(value.toInteger()));
}

QString nameOrBlank(const QHash<QString, QString>& names, const std::optional<QString>& id)
{
    // An id without an entry in the map gives the same blank as no id at all.
    return id ? names.value(*id) : QString();
}

} // namespace

CatalogTransferRepository::CatalogTransferRepository(Repositories& repositories)
    : _repositories(repositories)
{ }

QString CatalogTransferRepository::csvCell(const QString& value)
{
    return CatalogCsv::cell(value);
}

QString CatalogTransferRepository::buildConfigurationCsv(const std::optional<QSet<QString>>& productIds)
{
    SqlConnection& db = _repositories.database().connection();
    // One transaction spans the lookups and the product rows, so that a product is not joined with
    // codes or stock from a different state of the database.
    return db.transaction([&] {
        QHash<QString, QString> categories;
        db.query(u"SELECT id, name FROM categories"_s, {},
                 [&](const SqlRow& row) { categories.insert(row.value(0).toText(), row.value(1).toText()); });
        QHash<QString, QString> families;
        db.query(u"SELECT id, name FROM families"_s, {},
                 [&](const SqlRow& row) { families.insert(row.value(0).toText(), row.value(1).toText()); });
        // A member of a shared family carries the pool it sells from, so the file imports back to the same stock.
        QHash<QString, double> stock;
        // Products whose quantity is NULL are left out of the map and get 0 when their line is
        // written.
        db.query(u"SELECT p.id, "_s + SellingStock::quantity() + u" FROM products p"_s, {}, [&](const SqlRow& row) {
            if (!row.value(1).isNull())
                stock.insert(row.value(0).toText(), row.value(1).toReal());
        });
        // The set is filled only when no product ids are given, the one case in which the filter
        // below consults it.
        QSet<QString> medicines;
        if (!productIds) {
            db.query(u"SELECT product_id FROM medicine_products"_s, {},
                     [&](const SqlRow& row) { medicines.insert(row.value(0).toText()); });
        }
        QHash<QString, QStringList> codes;
        // Each row becomes one finished JSON object, and the order by rowid keeps a product's
        // codes in a steady sequence from one export to the next.
        db.query(u"SELECT product_id, code, code_type FROM product_codes WHERE active = 1 ORDER BY rowid"_s, {},
                 [&](const SqlRow& row) {
                     codes[row.value(0).toText()].append(u"{\"codigo\":"_s + jsonString(row.value(1).toText())
                                                         + u",\"tipo\":"_s + jsonString(row.value(2).toText())
                                                         + u'}');
                 });
        QHash<QString, QStringList> saleModes;
        // Only active sale modes travel; label, quantity, price and increment may each be null in
        // the object.
        db.query(u"SELECT product_id, mode_type, label, preset_quantity, preset_price_cents, allowed_increment,"
                 " sort_order FROM sale_modes WHERE active = 1 ORDER BY rowid"_s,
                 {}, [&](const SqlRow& row) {
                     saleModes[row.value(0).toText()].append(
                         u"{\"tipo\":"_s + jsonString(row.value(1).toText()) + u",\"etiqueta\":"_s
                         + jsonOptionalString(row.value(2)) + u",\"cantidad\":"_s + jsonOptionalReal(row.value(3))
                         + u",\"precio\":"_s + jsonOptionalMoney(row.value(4)) + u",\"incremento\":"_s
                         + jsonOptionalReal(row.value(5)) + u",\"orden\":"_s
                         + QString::number(row.value(6).toInteger()) + u'}');
                 });

        QString csv = ConfigurationHeaders.join(u',') + u'\n';
        const std::vector<Product> products
            = db.select<ProductsTable>(u"SELECT * FROM products WHERE archived = 0 ORDER BY name"_s);
        for (const Product& p : products) {
            // With a set of ids, only membership counts, so an empty set gives a file with just
            // the header. Without one, the medicines are what is left out.
            if (productIds ? !productIds->contains(p.id) : medicines.contains(p.id))
                continue;
            // Each value stands in the position of its header. A product without codes or sale
            // modes gets [] in those cells, because the missing map entry joins to an empty text.
            const QStringList cells {
                p.internalCode,
                p.name,
                p.shortName.value_or(QString()),
                p.brand.value_or(QString()),
                p.itemType,
                p.variant.value_or(QString()),
                quantity(p.presentationValue),
                p.presentationUnit.value_or(QString()),
                nameOrBlank(categories, p.categoryId),
                nameOrBlank(families, p.familyId),
                pesos(p.costPriceCents),
                pesos(p.salePriceCents),
                pesos(p.wholesalePriceCents),
                pesos(p.specialPrice1Cents),
                pesos(p.specialPrice2Cents),
                quantity(p.minStockQuantity),
                quantity(stock.value(p.id, 0.0)),
                p.taxRateBps ? QString::number(*p.taxRateBps) : QString(),
                p.unit,
                u'[' + codes.value(p.id).join(u',') + u']',
                u'[' + saleModes.value(p.id).join(u',') + u']',
            };
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (i > 0)
                    csv.append(u',');
                // Quoting is applied to the finished cell, which the JSON columns depend on, as
                // they contain both commas and quotes.
                csv.append(CatalogCsv::cell(cells[i]));
            }
            csv.append(u'\n');
        }
        return csv;
    });
}

std::unique_ptr<CatalogImportJob> CatalogTransferRepository::prepareConfigurationCsv(const QString& path,
                                                                                     const NativeImportOptions& options)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QString trimmed = path.trimmed();
    // The guard comes before the existence and size checks, so its message is the one given for a
    // database file.
    DatabaseFileGuard::check(trimmed);
    QFile file(trimmed);
    // A folder fails this test as well as a path that does not exist.
    if (!QFileInfo(trimmed).isFile())
        throw ArgumentError(u"No se encontró el archivo: "_s + trimmed);
    if (file.size() > MaxConfigurationFileBytes)
        throw ArgumentError(u"El catálogo CSV supera el límite de 100 MB."_s);
    if (!file.open(QIODevice::ReadOnly))
        throw ArgumentError(u"No se pudo leer el archivo: "_s + trimmed);
    // The size check above avoids loading a file known to be too big, but the file can still grow
    // before it is read. Asking for one byte over the limit reveals that: 104,857,601 bytes means
    // too large, where reading only up to the limit would cut the catalogue short unnoticed.
    const QByteArray bytes = file.read(MaxConfigurationFileBytes + 1);
    if (bytes.size() > MaxConfigurationFileBytes)
        throw ArgumentError(u"El catálogo CSV supera el límite de 100 MB."_s);
    // A decoder object is used because it remembers invalid input; a plain conversion would put
    // replacement characters into names and carry on.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ArgumentError(u"El catálogo no es texto UTF-8 válido."_s);
    return std::make_unique<ConfigurationCsvImport>(_repositories, text, options, stopwatch);
}

std::unique_ptr<CatalogImportJob> CatalogTransferRepository::prepareSpreadsheetXlsx(const QString& path,
                                                                                    const SpreadsheetImportOptions& options)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QString trimmed = path.trimmed();
    DatabaseFileGuard::check(trimmed);
    // These checks stand outside the try block, so their specific messages reach the caller
    // unchanged.
    if (!QFileInfo(trimmed).isFile())
        throw ArgumentError(u"No se encontró el archivo: "_s + trimmed);
    QFile file(trimmed);
    if (file.size() > MaxSpreadsheetFileBytes)
        throw ArgumentError(u"El catálogo .xlsx supera el límite de 25 MB."_s);
    XlsxSheet sheet;
    try {
        // A file that cannot be opened, or that grew past the limit, is raised as KorvelError on
        // purpose to end in the handler below, which gives the general message.
        if (!file.open(QIODevice::ReadOnly))
            throw KorvelError(file.errorString());
        const QByteArray bytes = file.read(MaxSpreadsheetFileBytes + 1);
        if (bytes.size() > MaxSpreadsheetFileBytes)
            throw KorvelError(u"creció al leerlo"_s);
        sheet = XlsxReader::firstSheet(bytes, SpreadsheetXlsxImport::MaxDataRows + 1,
                                       &SpreadsheetXlsxImport::columnsOf);
    } catch (const XlsxTooLarge& tooLarge) {
        // The text about size is passed on as it is, since the general advice to save the workbook
        // again would not help here.
        throw ArgumentError(tooLarge.message());
    } catch (const KorvelError& error) {
        // The real cause goes only to the debug log, because the message thrown next replaces it.
        qDebug().noquote() << u"No se pudo leer el archivo .xlsx:"_s << error.message();
        throw ArgumentError(
            u"No se pudo leer el archivo .xlsx — puede estar dañado o haber sido generado por una herramienta no"
            " compatible. Abre el archivo en Excel y vuelve a guardarlo como .xlsx, o exporta el catálogo"
            " directamente desde Eleventa."_s);
    }
    // The job is built after the try block, so an error thrown by its constructor keeps its own
    // message instead of being reported as a damaged file.
    return std::make_unique<SpreadsheetXlsxImport>(_repositories, std::move(sheet), options, stopwatch);
}

CatalogImportResult CatalogTransferRepository::importSpreadsheetXlsx(const QString& path,
                                                                     const SpreadsheetImportOptions& options)
{
    // The temporary pointer owns the job until the full expression ends, so the job outlives
    // runAll(). No callback is passed, so the chunks follow one another without the job's pause.
    return prepareSpreadsheetXlsx(path, options)->runAll();
}

std::unique_ptr<CatalogImportJob>
CatalogTransferRepository::prepareConfigurationCsvContent(const QString& text, const NativeImportOptions& options)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The text is already decoded, so the path, byte size and UTF-8 checks of the file version
    // have no part here.
    return std::make_unique<ConfigurationCsvImport>(_repositories, text, options, stopwatch);
}

CatalogImportResult CatalogTransferRepository::importConfigurationCsv(const QString& path,
                                                                      const NativeImportOptions& options)
{
    return prepareConfigurationCsv(path, options)->runAll();
}

CatalogImportResult CatalogTransferRepository::importConfigurationCsvContent(const QString& text,
                                                                             const NativeImportOptions& options)
{
    // Errors from preparing the job are thrown before runAll() is reached, and so before the first
    // chunk.
    return prepareConfigurationCsvContent(text, options)->runAll();
}

} // namespace korvel
