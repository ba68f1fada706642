/*
 * Imports a product catalogue from CSV text, one chunk of lines per transaction. The constructor
 * checks the size, maps headers to fields and decodes the JSON cells; loadWorkingState() then
 * reads the catalogue into lookup tables and must run before the first writeChunk(), and
 * summarize() comes last. For each line the import looks for an existing product, checks the
 * line's values, then creates or updates the product with its stock, codes and sale rules. The
 * lookup tables are updated along with the writes, so a later line finds what an earlier one
 * created.
 */
#include "repositories/configuration_csv_import.h"

#include "core/catalog/decimal_text.h"
#include "core/catalog/product_display.h"
#include "core/catalog/product_text.h"
#include "core/sales/sale_mode_unit_rule.h"
#include "core/utils/parallel_ranges.h"
#include "core/utils/row_id.h"
#include "database/audit_log_store.h"
#include "korvel_core_sql/sql_error.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/count_text.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/quantity_text.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/audit_log_repository.h"
#include "repositories/inventory_movement_types.h"
#include "repositories/inventory_repository.h"
#include "repositories/medicine_repository.h"
#include "repositories/merge_chain.h"
#include "repositories/nobody_acting.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace korvel {

using namespace Qt::StringLiterals;

namespace {

using Field = ConfigurationCsvImport::Field;

// The item type assumed when neither the line nor an existing product gives one.
const QString Physical = QStringLiteral("physical");

/** The accepted column names of each field, in order of preference. */
QStringList acceptedNames(Field field)
{
    // Order matters: Line::value() takes the first column of this list that has text on the line.
    // With both "precio_venta" and "precio" in the file, a blank "precio_venta" cell falls back to
    // "precio". Names are normalized like the file's headers before they are compared.
    switch (field) {
    case Field::Name:
        return {u"nombre_visible"_s, u"nombre"_s, u"descripcion"_s, u"producto"_s};
    case Field::SalePrice:
        return {u"precio_venta"_s, u"precio"_s, u"venta"_s, u"precio publico"_s};
    case Field::Category:
        return {u"categoria"_s, u"departamento"_s};
    case Field::Family:
        return {u"familia"_s};
    case Field::InternalCode:
        return {u"codigo_interno"_s};
    case Field::CostPrice:
        return {u"precio_compra"_s};
    case Field::WholesalePrice:
        return {u"precio_mayoreo"_s};
    case Field::SpecialPrice1:
        return {u"precio_especial_1"_s, u"precio_especial1"_s, u"especial_1"_s};
    case Field::SpecialPrice2:
        return {u"precio_especial_2"_s, u"precio_especial2"_s, u"especial_2"_s};
    case Field::MinimumStock:
        return {u"stock_minimo_alerta"_s};
    case Field::Stock:
        return {u"existencia"_s, u"stock"_s, u"cantidad"_s};
    case Field::ShortName:
        return {u"nombre_ticket"_s};
    case Field::Brand:
        return {u"marca"_s};
    case Field::ItemType:
        return {u"tipo_producto"_s};
    case Field::Variant:
        return {u"variante"_s};
    case Field::PresentationValue:
        return {u"presentacion"_s};
    case Field::PresentationUnit:
        return {u"unidad_presentacion"_s};
    case Field::TaxRate:
        return {u"iva_bps"_s};
    case Field::SaleUnit:
        return {u"forma_venta"_s};
    case Field::Codes:
        return {u"codigos_json"_s};
    case Field::PlainCode:
        return {u"codigo"_s, u"codigo barras"_s};
    case Field::SaleModes:
        return {u"reglas_json"_s};
    case Field::Count:
        break;
    }
    return {};
}

// Absent and unreadable text both give nothing here, so a caller that must tell them apart has to
// look at the text itself.
std::optional<double> real(const std::optional<QString>& text)
{
    return text ? QuantityText::read(*text) : std::nullopt;
}

std::optional<qint64> integer(const std::optional<QString>& text)
{
    return text ? CountText::read(*text) : std::nullopt;
}

/** A JSON member as text: strings as they are, numbers in their shortest form, anything else empty. */
QString jsonText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers are printed without exponent or decimals, so a barcode written as the JSON
        // number 7501234567890 keeps its thirteen digits. Below 1e15 a double holds every whole
        // number exactly, so the conversion loses nothing.
        if (number == std::floor(number) && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return decimalText(number);
    }
    // Booleans come out as words; null, lists, objects and absent members fall through to the
    // empty text below.
    if (value.isBool())
        return value.toBool() ? u"true"_s : u"false"_s;
    return {};
}

// Text goes through the same reader as a quantity cell. A value that cannot be read looks the same
// as an absent one, which is why ruleQuantityRefusal() has to run on a rule before its numbers are
// relied on.
std::optional<double> jsonReal(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString())
        return real(value.toString());
    return std::nullopt;
}

/** A JSON value as the file wrote it: true, [25], {"kg":25}, "2,500". */
QString jsonSource(const QJsonValue& value)
{
    // A QJsonDocument holds a list or an object at its top, so a bare value is wrapped in a list
    // and the two brackets are cut off afterwards: true is written as [true], six characters, of
    // which the middle four are kept.
    const QByteArray wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

/**
 * Why a rule's quantity or step is no quantity a rule may hold, naming the member and what the file wrote: text
 * the quantity reader refuses («"cantidad":"2,500"», «"abc"»), a JSON value that is neither a number nor text
 * (true, [25], {"kg":25}), or a number the stored rule refuses (0 or less, past the largest line quantity).
 * Nothing when each is absent, null, blank or a quantity that fits.
 */
std::optional<QString> ruleQuantityRefusal(const QJsonObject& rule)
{
    for (const QString& key : {u"cantidad"_s, u"incremento"_s}) {
        const QJsonValue value = rule.value(key);
        // These count as "not given", which a rule may be; what gets past this line was meant as a
        // quantity and has to be one.
        if (value.isNull() || value.isUndefined() || (value.isString() && value.toString().trimmed().isEmpty()))
            continue;
        QString refusal;
        if (!value.isString() && !value.isDouble())
            refusal = QuantityText::unreadableMessage();
        else if (value.isString())
            refusal = QuantityText::refusal(value.toString());
        // Reached with a number, or with text the reader accepted, so jsonReal() has a value to
        // dereference. Moving this above the two checks before it would dereference nothing for a
        // value such as true.
        if (refusal.isEmpty())
            refusal = EntryBounds::storedQuantityRefusal(StoredQuantity::RuleQuantity, *jsonReal(value));
        if (!refusal.isEmpty()) {
            const QString shown = value.isString() ? value.toString().trimmed() : jsonSource(value);
            // The article follows the gender of the Spanish member name, giving for instance «la
            // cantidad «2,500»: …» or «el incremento «abc»: …». The file's text is cut to 40
            // characters to keep the message short.
            return (key == u"cantidad" ? u"la "_s : u"el "_s) + key + u" «"_s + shown.left(40) + u"»: "_s + refusal;
        }
    }
    return std::nullopt;
}

/** How strictly a JSON cell must be a list of objects. */
enum class ListShape
{
    /** Anything but a list reads as an empty one, and entries that are not objects are skipped. */
    Lenient,
    /**
     * A list of objects (or null): anything else is refused, since a list of bare codes would otherwise
     * import nothing without a word.
     */
    ObjectsOnly
};

/**
 * Parses a JSON cell. Wrapped in brackets so that any single JSON value is read; @p ok turns false for
 * text that is not one JSON value, or not of the @p shape asked for.
 */
std::vector<QJsonObject> decodeList(const std::optional<QString>& text, ListShape shape, bool* ok)
{
    *ok = true;
    std::vector<QJsonObject> objects;
    // A blank cell is valid under both shapes and means an empty list.
    if (!text || text->trimmed().isEmpty())
        return objects;
    const bool strict = shape == ListShape::ObjectsOnly;
    const auto refuse = [&] {
        *ok = false;
        return std::vector<QJsonObject> {};
    };
    QJsonParseError error;
    // The cell [{"codigo":"1"}] becomes a list whose one element is the cell's own list. The text
    // 1,2 would parse as well once wrapped, but as two elements, so the size check refuses it.
    const QJsonDocument wrapped = QJsonDocument::fromJson(QString(u'[' + *text + u']').toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return refuse();
    const QJsonValue value = wrapped.array().first();
    // A null is an empty list under both shapes. Another value that is not a list, such as "abc"
    // or 5, is refused under the strict shape and reads as empty under the lenient one.
    if (!value.isArray())
        return strict && !value.isNull() ? refuse() : objects;
    const QJsonArray array = value.toArray();
    // Under the strict shape one entry that is not an object refuses the whole cell, including the
    // objects already collected.
    for (const QJsonValue& element : array) {
        if (element.isObject())
            objects.push_back(element.toObject());
        else if (strict)
            return refuse();
    }
    return objects;
}

/** Visits the @p members of each of @p objects as texts (codes and their types, sale-mode types and labels). */
template <typename Visit>
void forEachJsonText(const std::vector<QJsonObject>& objects, const QStringList& members, Visit visit)
{
    // A member the object lacks is visited too, as an empty text.
    for (const QJsonObject& object : objects) {
        for (const QString& member : members)
            visit(jsonText(object.value(member)));
    }
}

/** The P-number of an internal code ("P00042" or "p42" give 42), or -1. */
qint64 internalCodeNumber(const QString& text)
{
    const QString code = text.trimmed();
    if (code.size() < 2 || (code[0] != u'P' && code[0] != u'p'))
        return -1;
    // Only the digits 0 to 9 are let through. The conversion below would also take a sign, so
    // without this loop "P-5" would pass as a number.
    for (qsizetype i = 1; i < code.size(); ++i) {
        if (code[i] < u'0' || code[i] > u'9')
            return -1;
    }
    bool ok = false;
    const qint64 number = code.mid(1).toLongLong(&ok);
    // A number too large for 64 bits gives -1 as well. Callers take the maximum of these results,
    // so a code of another form does not move the counter.
    return ok ? number : -1;
}

QString optionalText(const std::optional<QString>& value)
{
    return value ? *value : u"null"_s;
}

QString optionalReal(std::optional<double> value)
{
    return value ? decimalText(*value) : u"null"_s;
}

// The identity of a sale rule, used to skip one the product already has. Absent parts are written
// as "null", so a rule with just a type gives productId|type|null|null|null|null. The sort order
// is not part of it: two rules that differ only in order count as the same rule.
QString saleModeKey(const QString& productId, const QString& type, const std::optional<QString>& label,
                    std::optional<double> quantity, std::optional<qint64> priceCents, std::optional<double> increment)
{
    return productId + u'|' + type + u'|' + optionalText(label) + u'|' + optionalReal(quantity) + u'|'
        + (priceCents ? QString::number(*priceCents) : u"null"_s) + u'|' + optionalReal(increment);
}

} // namespace

// Prepares the import without writing to the database, and throws ArgumentError when the text as a
// whole cannot be imported. The stopwatch arrives already running, so the reported duration
// includes what the caller did since starting it.
ConfigurationCsvImport::ConfigurationCsvImport(Repositories& repositories, QStringView text,
                                               const NativeImportOptions& options, QElapsedTimer stopwatch)
    : CatalogImportJob(repositories.database())
    , _repositories(repositories)
    , _options(options)
    , _stopwatch(stopwatch)
{
    // Length and line count are checked before the records are built, so an oversized text is
    // refused without being split into cells.
    if (text.size() > MaxTextLength)
        throw ArgumentError(u"El catálogo CSV descomprimido es demasiado grande."_s);
    const qsizetype lines = CatalogCsv::lineCount(text);
    if (lines > MaxLines)
        throw ArgumentError(u"El catálogo supera el límite de 100,000 productos."_s);
    // A header alone, or no text at all, has nothing to import. No data lines exist then,
    // hasNextChunk() is false, and loadWorkingState() and summarize() return early on this flag.
    if (lines < 2) {
        _empty = true;
        return;
    }
    _records = CatalogCsv::records(text);

    QHash<QString, int> headerColumn;
    const QStringList& headers = _records.front().cells;
    // When two headers normalize to the same name, the later column replaces the earlier one.
    for (int j = 0; j < headers.size(); ++j)
        headerColumn.insert(CatalogCsv::normalizeHeader(headers[j]), j);
    // Each field gets its columns in the order of acceptedNames(), not in the order of the file. A
    // field without a matching header keeps an empty list, which Line::has() reports as a missing
    // column.
    for (int f = 0; f < int(Field::Count); ++f) {
        for (const QString& name : acceptedNames(Field(f))) {
            const auto found = headerColumn.constFind(CatalogCsv::normalizeHeader(name));
            if (found != headerColumn.cend())
                _columns[size_t(f)].push_back(*found);
        }
    }

    decodeDataLines();
}

// Picks the records that hold data, trims their cells and decodes their JSON columns. A JSON cell
// that cannot be decoded stops the whole import here, before anything is written; the faults found
// later fail a single line.
void ConfigurationCsvImport::decodeDataLines()
{
    // Record 0 is the header. Blank records are dropped here, so they take no place in a chunk.
    for (size_t i = 1; i < _records.size(); ++i) {
        if (!_records[i].blank)
            _dataLines.push_back({.record = i, .codes = {}, .saleModes = {}});
    }
    // Lines are trimmed and decoded on many threads; the fault reported is the first in file order.
    std::vector<std::optional<Field>> faults(_dataLines.size());
    // Each index touches its own record, its own data line and its own slot in faults, so the
    // threads need no lock. _dataLines must be complete by now: growing it would move the entries
    // being written.
    forEachRangeInParallel(_dataLines.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            DataLine& data = _dataLines[i];
            // Values are read trimmed: trimmed once here rather than at every read.
            for (QString& cell : _records[data.record].cells)
                cell = std::move(cell).trimmed();
            // The data pointer is null because the lists are only now being decoded; value() needs
            // just the record and the column map.
            const Line line {&_records[data.record], nullptr, this};
            bool ok = true;
            data.codes = decodeList(line.value(Field::Codes), ListShape::ObjectsOnly, &ok);
            if (!ok) {
                faults[i] = Field::Codes;
                continue;
            }
            data.saleModes = decodeList(line.value(Field::SaleModes), ListShape::Lenient, &ok);
            if (!ok)
                faults[i] = Field::SaleModes;
        }
    });
    const auto fault = std::find_if(faults.begin(), faults.end(), [](const auto& field) { return field.has_value(); });
    if (fault == faults.end())
        return;
    const CatalogCsvRecord& record = _records[_dataLines[size_t(fault - faults.begin())].record];
    // Both JSON fields accept a single header name, so the front column is the one the text came
    // from. The list cannot be empty, since a missing column reads as no text and gives no fault.
    const int column = _columns[size_t(**fault)].front();
    throw ArgumentError(u"El catálogo tiene un valor inválido en la línea "_s + QString::number(record.line) + u" ("_s
                        + _records.front().cells[column].trimmed() + u")."_s);
}

ConfigurationCsvImport::~ConfigurationCsvImport() = default;

// Finds the first of the field's columns that has text on this line. A record shorter than the
// header simply lacks its last cells. Cells were trimmed beforehand, so one holding only spaces
// counts as blank.
std::optional<int> ConfigurationCsvImport::Line::columnOf(Field field) const
{
    for (int column : import->_columns[size_t(field)]) {
        if (column < record->cells.size() && !record->cells[column].isEmpty())
            return column;
    }
    return std::nullopt;
}

// Nothing is returned both for a blank cell and for a column the file lacks; has() tells the two
// apart.
std::optional<QString> ConfigurationCsvImport::Line::value(Field field) const
{
    const std::optional<int> column = columnOf(field);
    return column ? std::optional(record->cells[*column]) : std::nullopt;
}

// Tells whether the file has a column for the field, whatever this line holds in it.
// updateProduct() depends on the difference: a blank cell can clear a value, a missing column
// keeps it.
bool ConfigurationCsvImport::Line::has(Field field) const
{
    return !import->_columns[size_t(field)].empty();
}

SqlConnection& ConfigurationCsvImport::db()
{
    return _repositories.database().connection();
}

// Fills the lookup tables the lines are matched against, so that finding a product, a category or
// a family needs no query per line. Names and codes are keyed trimmed and in lower case, and
// lookups must build their keys the same way.
void ConfigurationCsvImport::loadWorkingState()
{
    if (_empty)
        return;
    SqlConnection& connection = db();
    // A later insert replaces an earlier one under the same key, so of two categories whose names
    // differ only in case the last stored is used. Families below follow the same rule.
    connection.query(u"SELECT id, name FROM categories ORDER BY rowid"_s, {}, [&](const SqlRow& row) {
        _categories.insert(row.value(1).toText().trimmed().toLower(), row.value(0).toText());
    });
    connection.query(u"SELECT id, name, inventory_mode FROM families ORDER BY rowid"_s, {}, [&](const SqlRow& row) {
        _families.insert(row.value(1).toText().trimmed().toLower(), row.value(0).toText());
        _familyRows.insert(row.value(0).toText(), {row.value(1).toText(), row.value(2).toText()});
    });
    _familyPrices = FamilySalePrices::load(connection);
    // Read newest first, the reverse of the queries above: the oldest row is inserted last and
    // keeps a code that appears more than once.
    connection.query(u"SELECT code, product_id FROM product_codes ORDER BY rowid DESC"_s, {}, [&](const SqlRow& row) {
        _codes.insert(row.value(0).toText().trimmed().toLower(), row.value(1).toText());
    });
    for (Product& product : connection.select<ProductsTable>(u"SELECT * FROM products"_s)) {
        // Remembers which products were there before the import, so importLine() can tell them
        // from the ones it creates itself.
        _preexisting.insert(product.id);
        rememberProduct(product);
        // Leaves the counter at the highest P-number in use: with P00042 as the highest, the first
        // generated code tried is P00043.
        _internalCodeCounter = std::max(_internalCodeCounter, internalCodeNumber(product.internalCode));
    }
    // Inactive rules are read too, as the query has no filter, so a rule that was switched off is
    // not added a second time.
    for (const SaleMode& mode : connection.select<SaleModesTable>(u"SELECT * FROM sale_modes"_s)) {
        _saleModeKeys.insert(saleModeKey(mode.productId, mode.modeType, mode.label, mode.presetQuantity,
                                         mode.presetPriceCents, mode.allowedIncrement));
    }
    // Has to come last: it looks up products, codes and families in the tables filled above.
    countPools();
}

bool ConfigurationCsvImport::hasNextChunk() const
{
    return _nextLine < _dataLines.size();
}

// Imports the next ChunkLines data lines, or as many as are left, in a single transaction. An
// exception from a line leaves the transaction; a line refused through failLine() is just counted,
// and the chunk goes on.
void ConfigurationCsvImport::writeChunk()
{
    const size_t end = std::min(_dataLines.size(), _nextLine + ChunkLines);
    // Lives until the method returns, so it spans the whole transaction.
    NobodyActing nobody(_repositories);
    db().transaction([&] {
        AuditReasonBatch reasons(db());
        for (size_t i = _nextLine; i < end; ++i)
            importLine(_dataLines[i]);
        // Called after the last line but still inside the transaction, so what it writes is
        // committed together with the chunk's products.
        reasons.write();
    });
    // Moves on only once the transaction has returned; if it throws, the position still points at
    // the start of this chunk.
    _nextLine = end;
}

CatalogImportResult ConfigurationCsvImport::summarize()
{
    if (_empty)
        return {};
    // An import that created and updated nothing leaves no audit row.
    if (_created + _updated > 0) {
        QString reason = u"Importación masiva nativa: "_s + QString::number(_created) + u" productos creados, "_s
            + QString::number(_updated) + u" actualizados"_s;
        if (_withStock > 0)
            reason += u", "_s + QString::number(_withStock) + u" con existencias importadas"_s;
        // With 3 created, 2 updated and 4 with stock the text ends «3 productos creados, 2
        // actualizados, 4 con existencias importadas.», and the new value recorded below is 5.
        reason += u'.';
        try {
            _repositories.auditLog().record(u"native_import"_s, u"catalog_import"_s,
                                            {.fieldName = u"catalog"_s,
                                             .oldValue = u"0"_s,
                                             .newValue = QString::number(_created + _updated),
                                             .reason = reason,
                                             .movementType = InventoryMovementTypes::forCount(0, _created + _updated),
                                             .sourceType = u"manual_adjustment"_s});
        } catch (const std::exception&) {
            // The summary only describes the import; the products are written already.
        }
    }
    // This import does not skip existing products or set any aside, so those two counts are 0. The
    // elapsed nanoseconds become microseconds: 2,500,000 give 2,500.
    return {.created = _created,
            .updated = _updated,
            .skippedExisting = 0,
            .failed = _failed,
            .sentToReview = 0,
            .failures = _failures,
            .durationMicroseconds = _stopwatch.nsecsElapsed() / 1000};
}

// Takes one line from lookup to stored product. The order matters: find the target, run the checks
// that need no write, make the category and family, settle the shared stock, write the product
// with its own stock, then add codes and rules, which need the product's id.
void ConfigurationCsvImport::importLine(const DataLine& data)
{
    const Line line {&_records[data.record], &data, this};
    // A copy of the product as it stood before this line; the checks and the membership test below
    // compare against that state.
    const std::optional<Product> target = fastFindImportTarget(line);
    // A medicine's stock is the sum of its lots; only its own lot operations move it.
    const bool medicine
        = target && _preexisting.contains(target->id) && _repositories.medicines().isMedicine(target->id);
    // Everything is checked before the line writes anything: a failed line leaves no category behind.
    QString fault;
    const std::optional<LineNumbers> numbers = checkedNumbers(line, target, medicine, fault);
    if (!numbers) {
        failLine(line, fault);
        return;
    }
    // Checked apart from the numbers because it depends on where the family column would take the
    // product, not on a value of its own.
    if (medicine && joinsPool(line, *target)) {
        failLine(line,
                 ProductDisplayName::displayName(*target)
                     + u" es un medicamento y no puede usar inventario familiar compartido."_s);
        return;
    }
    if (target) {
        if (const std::optional<QString> refusal = unitStockFault(line, *target, *numbers)) {
            failLine(line, *refusal);
            return;
        }
    }
    // From here on the line writes. Both calls may insert a row, which is why the checks above
    // look families up through knownFamily() instead.
    const std::optional<QString> categoryId = fastEnsureCategory(line.value(Field::Category));
    const std::optional<QString> familyId = fastEnsureFamily(line.value(Field::Family), categoryId);
    const double quantity = numbers->stock.value_or(0.0);
    // A duplicate a merge retired has its goods counted on the line of the product it went to.
    const bool counted = _options.stock && numbers->stock && !medicine && !(target && retiredByMerge(*target));
    // A count of 0 is read but does not overwrite: a product with 12 in stock keeps 12 when its
    // cell says 0, and goes to 5 when it says 5.
    const bool adds = counted && quantity > 0;
    // Worked out again with the real family id, since the family may have been created two steps
    // above.
    const std::optional<QString> pool = poolAfter(line, familyId, target);
    // True when the product already shares this pool's stock. Its count then stands for the whole
    // pool and must not be written as stock of its own.
    const bool member = pool && target && poolOf(*target) == pool;
    // Settled before this line's product can join, because setting the exact family count
    // afterwards would wipe out what the joining product brought.
    if (pool)
        settlePool(*pool, member ? std::optional(target->id) : std::nullopt);

    Product product;
    if (!target) {
        // A new physical product starts active only with a count above 0; other item types start
        // active at once.
        const bool physical = line.value(Field::ItemType).value_or(Physical) == Physical;
        // A family that imposes its mode and prices takes the product as every assignment does.
        const bool assigned = familyId && familyMode(*familyId) != u"individual"_s;
        // For a family that imposes its mode, the product is first stored without a family. Its
        // own stock is then written, and updateProduct() makes the assignment, so the stock is
        // there when it joins.
        product = createProduct(line, *numbers, categoryId, assigned ? std::nullopt : familyId,
                                !physical || quantity > 0);
        ++_created;
        if (adds)
            setOwnStock(product, quantity, true);
        if (assigned)
            product = updateProduct(product, line, *numbers, categoryId, familyId);
    } else {
        product = *target;
        // Its own count first: joining a shared family moves it into the pool, and a product sold by the piece
        // from now on takes its new unit with the whole count the line gives.
        if (!member && adds)
            setOwnStock(product, quantity, false);
        product = updateProduct(product, line, *numbers, categoryId, familyId);
        ++_updated;
        // Runs after the update, because activating must work on the product as updated. It writes
        // no stock for the product itself, only for the pool when that is still open.
        if (member && counted)
            countMemberStock(line, product, *pool, quantity);
    }
    fastImportCodes(product.id, data.codes);
    fastImportPlainCode(product.id, line.value(Field::PlainCode));
    // Takes the product as written, since the rules are fitted to the unit it has after this line.
    fastImportRules(product, data.saleModes);
}

// Reads and checks the line's numbers, texts and sale rules without writing, so countPools() can
// use it as a rehearsal. When it returns nothing, fault holds the reason; the first check that
// fails decides it.
std::optional<ConfigurationCsvImport::LineNumbers>
ConfigurationCsvImport::checkedNumbers(const Line& line, const std::optional<Product>& target, bool medicine,
                                       QString& fault) const
{
    if (!line.value(Field::Name)) {
        fault = u"no tiene nombre."_s;
        return std::nullopt;
    }
    if (const std::optional<QString> textFaultReason = textFault(line)) {
        fault = *textFaultReason;
        return std::nullopt;
    }
    std::optional<LineNumbers> numbers = readNumbers(line, fault);
    if (numbers) {
        if (std::optional<QString> modesFault = saleModesFault(line, target)) {
            fault = *modesFault;
            return std::nullopt;
        }
    }
    // A medicine's lots hold its stock, whatever they hold.
    const bool stockOfLots
        = medicine || _options.stockSetByLots.contains(line.value(Field::InternalCode).value_or(QString()));
    // Also passes on a failed read, whose reason is already in fault. Without a stock count, or
    // with one that lots decide, there is nothing more to hold to the unit.
    if (!numbers || !numbers->stock || stockOfLots)
        return numbers;
    // Goods sold by the piece are counted in whole pieces, in the unit and kind the line leaves the product with.
    const QString unit = line.value(Field::SaleUnit).value_or(target ? target->unit : u"pieza"_s);
    const QString itemType = line.value(Field::ItemType).value_or(target ? target->itemType : Physical);
    // The count may come back as its whole number, so later steps must use this value and not the
    // cell. For a physical product sold by the "pieza", 2.5 gives nothing and fails the line.
    numbers->stock = SaleQuantityRule::wholeStockUnits(itemType, unit, *numbers->stock);
    if (!numbers->stock) {
        fault
            = u"«"_s + headerText(*line.columnOf(Field::Stock)) + u"»: "_s + SaleQuantityRule::fractionOfPieceMessage();
        return std::nullopt;
    }
    // A count past the largest stock would leave a product no screen could count or sell again.
    if (const QString refusal = EntryBounds::storedQuantityRefusal(StoredQuantity::Stock, *numbers->stock);
        !refusal.isEmpty()) {
        fault = u"«"_s + headerText(*line.columnOf(Field::Stock)) + u"»: "_s + refusal;
        return std::nullopt;
    }
    return numbers;
}

// Refuses a line whose rules do not suit the unit the product will be sold in. It looks at the
// rules in the file first, then at the ones the product already has.
std::optional<QString> ConfigurationCsvImport::saleModesFault(const Line& line,
                                                              const std::optional<Product>& target) const
{
    // The unit the line leaves the product with: every sale mode it keeps or gains sells in that unit.
    const QString unit = line.value(Field::SaleUnit).value_or(target ? target->unit : u"pieza"_s);
    for (const QJsonObject& mode : line.data->saleModes) {
        const SaleModeQuantities quantities {.presetQuantity = jsonReal(mode.value(u"cantidad"_s)),
                                             .allowedIncrement = jsonReal(mode.value(u"incremento"_s))};
        if (const QString refusal = SaleModeUnitRule::refusal(unit, jsonText(mode.value(u"tipo"_s)), quantities);
            !refusal.isEmpty())
            return u"«"_s + headerText(*line.columnOf(Field::SaleModes)) + u"»: "_s + refusal;
    }
    // Stored rules can only stop fitting when the unit changes, so the query is spared for other
    // lines. The message names the unit column, because that is the cell that causes the conflict.
    if (target && unit != target->unit) {
        for (const SaleMode& mode : _repositories.products().saleModes(target->id)) {
            if (!SaleModeUnitRule::fitted(unit, mode.modeType, {mode.presetQuantity, mode.allowedIncrement}))
                return u"«"_s + headerText(*line.columnOf(Field::SaleUnit)) + u"»: "_s
                    + SaleModeUnitRule::unitChangeMessage(SaleModeUnitRule::modeName(mode.label, mode.modeType));
        }
    }
    return std::nullopt;
}

// Stops a product from turning into one counted in pieces while the stock it keeps is not whole.
// For example, 2.5 kilos cannot become 2.5 pieces.
std::optional<QString> ConfigurationCsvImport::unitStockFault(const Line& line, const Product& target,
                                                              const LineNumbers& numbers)
{
    // Already counted in pieces, so this line does not start a new way of counting.
    if (InventoryRepository::countedInPieces(target.itemType, target.unit))
        return std::nullopt;
    const QString unit = line.value(Field::SaleUnit).value_or(target.unit);
    const QString itemType = line.value(Field::ItemType).value_or(target.itemType);
    // Uses the lookup that creates nothing, because the line may still be refused.
    const std::optional<QString> pool = poolAfter(line, knownFamily(line), target);
    // A count the line writes replaces the stock (it was held to whole pieces of the line's unit).
    const bool counts = _options.stock && numbers.stock && *numbers.stock > 0 && !retiredByMerge(target);
    // The line's own count will replace the old stock, so the old stock no longer matters.
    if (counts && !pool)
        return std::nullopt;
    // For a member the pool's stock counts. If the file's members agree on one whole amount,
    // settlePool() brings the pool to it, and the present amount need not be asked about.
    if (counts && poolOf(target) == pool) {
        const auto count = _poolCounts.constFind(*pool);
        if (count != _poolCounts.cend() && !count->differs && count->count
            && SaleQuantityRule::fitsUnit(u"pieza"_s, *count->count))
            return std::nullopt;
    }
    // In the remaining cases some stock stays as it is, and the inventory decides whether it suits
    // the new unit and type.
    const std::optional<QString> refusal
        = _repositories.inventory().unitChangeStockRefusal(target, itemType, unit, pool);
    if (!refusal)
        return std::nullopt;
    // Names the cell that caused the change: the unit when the line alters it, otherwise the item
    // type.
    const Field named = line.has(Field::SaleUnit) && unit != target.unit ? Field::SaleUnit : Field::ItemType;
    return u"«"_s + headerText(*line.columnOf(named)) + u"»: "_s + *refusal;
}

std::optional<ConfigurationCsvImport::LineNumbers> ConfigurationCsvImport::readNumbers(const Line& line,
                                                                                     QString& fault) const
{
    std::optional<Field> unreadable;
    // A blank cell gives nothing; a cell that is not a number ("$25.50", "1,234.50") fails the line rather
    // than becoming a price of 0 or a cleared value.
    const auto read = [&](Field field, bool wanted, auto parse) -> decltype(parse(QString())) {
        // A column the options leave out is treated as blank, so text in it that is not a number
        // does not fail the line.
        const std::optional<QString> text = wanted ? line.value(field) : std::nullopt;
        if (!text)
            return std::nullopt;
        auto value = parse(*text);
        // Keeps the first unreadable field. The members below are read in the order they are
        // written, so a bad sale price is reported before a bad cost.
        if (!value && !unreadable)
            unreadable = field;
        return value;
    };
    // Signs are read here so that a price below zero is named as such below.
    const auto money = [](const QString& text) { return EntryBounds::readAmount(text, AmountSign::Any); };
    const auto real = [](const QString& text) { return QuantityText::read(text); };
    const auto whole = [](const QString& text) { return integer(text); };
    const LineNumbers numbers {
        .salePrice = read(Field::SalePrice, _options.salePrices, money),
        .costPrice = read(Field::CostPrice, _options.costPrices, money),
        .wholesalePrice = read(Field::WholesalePrice, _options.salePrices, money),
        .specialPrice1 = read(Field::SpecialPrice1, true, money),
        .specialPrice2 = read(Field::SpecialPrice2, true, money),
        .minimumStock = read(Field::MinimumStock, _options.minimumStock, real),
        .stock = read(Field::Stock, _options.stock, real),
        .presentationValue = read(Field::PresentationValue, true, real),
        .taxRate = read(Field::TaxRate, true, whole),
    };
    // Pairs each money field with its value, both to choose the wording for an unreadable cell and
    // to name the column of a negative amount.
    const std::pair<Field, std::optional<qint64>> amounts[] = {{Field::SalePrice, numbers.salePrice},
                                                               {Field::CostPrice, numbers.costPrice},
                                                               {Field::WholesalePrice, numbers.wholesalePrice},
                                                               {Field::SpecialPrice1, numbers.specialPrice1},
                                                               {Field::SpecialPrice2, numbers.specialPrice2}};
    if (unreadable) {
        // The field was marked because its cell had text, so its column exists.
        const QString header = headerText(*line.columnOf(*unreadable));
        const QString text = line.value(*unreadable).value_or(QString());
        const bool isMoney = std::any_of(std::begin(amounts), std::end(amounts),
                                         [&](const auto& amount) { return amount.first == *unreadable; });
        // A money or quantity cell says what the screens say of the same text ("2,500", "$2,500", "12.345").
        fault = isMoney                        ? u"«"_s + header + u"»: "_s + EntryBounds::amountRefusal(text, AmountSign::Any)
            : *unreadable == Field::TaxRate ? QString(u"«"_s + header + u"» no es un número válido."_s)
                                            : u"«"_s + header + u"»: "_s + QuantityText::refusal(text);
        return std::nullopt;
    }
    // A minimum is held to what the form stores, named with its column rather than thrown mid-file.
    if (numbers.minimumStock) {
        if (const QString refusal = EntryBounds::storedQuantityRefusal(StoredQuantity::Minimum, *numbers.minimumStock);
            !refusal.isEmpty()) {
            fault = u"«"_s + headerText(*line.columnOf(Field::MinimumStock)) + u"»: "_s + refusal;
            return std::nullopt;
        }
    }
    for (const auto& [field, amount] : amounts) {
        // The till refuses a product priced below zero, and a margin worked out from such a cost means nothing.
        if (amount && *amount < 0) {
            // Amounts are whole cents: a cell of -5 reads as -500 and is refused here, while 0
            // passes.
            fault = u"«"_s + headerText(*line.columnOf(field)) + u"» no puede ser negativo."_s;
            return std::nullopt;
        }
    }
    if (std::optional<QString> ruleFault = saleModePriceFault(line)) {
        fault = *ruleFault;
        return std::nullopt;
    }
    return numbers;
}

// Checks the price, quantity and step of each rule in the line's JSON cell and returns the first
// refusal. fastImportRules() relies on this check when it reads the same members again to store
// them.
std::optional<QString> ConfigurationCsvImport::saleModePriceFault(const Line& line) const
{
    for (const QJsonObject& mode : line.data->saleModes) {
        // A rule without a price is a rule of its own (a weight step); one whose price does not read is refused,
        // or the bundle would sell at the shelf price.
        const QString price = jsonText(mode.value(u"precio"_s)).trimmed();
        // A line with rules has text in that column, so the column is found.
        const QString header = headerText(*line.columnOf(Field::SaleModes));
        if (const QString refusal = EntryBounds::amountRefusal(price, AmountSign::Any); !refusal.isEmpty())
            return u"«"_s + header + u"»: el precio «"_s + price.left(40) + u"»: "_s + refusal;
        // A rule without a price reads as 0 here and passes.
        if (EntryBounds::readAmount(price, AmountSign::Any).value_or(0) < 0)
            return u"«"_s + header + u"» tiene un precio negativo."_s;
        // A quantity that does not read would leave a rule without one, which the till then works out of the price.
        if (const std::optional<QString> refusal = ruleQuantityRefusal(mode))
            return u"«"_s + header + u"»: "_s + *refusal;
    }
    return std::nullopt;
}

// Looks for text that is too long or holds forbidden characters, first in the plain cells and then
// in the JSON members that are stored as text. Fields read as numbers are not in the list.
std::optional<QString> ConfigurationCsvImport::textFault(const Line& line) const
{
    const auto faultOf = [&](const QString& text, int column) -> std::optional<QString> {
        switch (ProductText::faultOf(text)) {
        case ProductText::Fault::None:
            return std::nullopt;
        case ProductText::Fault::TooLong:
            return u"«"_s + headerText(column) + u"» pasa de 32,767 caracteres."_s;
        case ProductText::Fault::ControlCharacter:
            return u"«"_s + headerText(column) + u"» tiene caracteres no permitidos."_s;
        }
        // Reached only by a value the switch does not name.
        return std::nullopt;
    };
    for (Field field :
         {Field::Name, Field::Category, Field::Family, Field::InternalCode, Field::ShortName, Field::Brand,
          Field::ItemType, Field::Variant, Field::PresentationUnit, Field::SaleUnit, Field::PlainCode}) {
        // A blank cell has no column here and is skipped.
        if (const std::optional<int> column = line.columnOf(field)) {
            if (std::optional<QString> fault = faultOf(line.value(field).value(), *column))
                return fault;
        }
    }
    const std::pair<Field, std::pair<const std::vector<QJsonObject>*, QStringList>> jsonCells[] {
        {Field::Codes, {&line.data->codes, {u"codigo"_s, u"tipo"_s}}},
        {Field::SaleModes, {&line.data->saleModes, {u"tipo"_s, u"etiqueta"_s}}}};
    for (const auto& [field, cell] : jsonCells) {
        std::optional<QString> fault;
        // The visitor cannot stop early, so it goes on through the remaining texts but keeps the
        // first fault.
        forEachJsonText(*cell.first, cell.second, [&](const QString& text) {
            if (!fault)
                fault = faultOf(text, *line.columnOf(field));
        });
        if (fault)
            return fault;
    }
    return std::nullopt;
}

// --- Shared families -----------------------------------------------------------------------------------

QString ConfigurationCsvImport::familyMode(const QString& familyId) const
{
    // A family that is not in the table reads as "individual", the mode without a shared pool.
    return _familyRows.value(familyId, {QString(), u"individual"_s}).second;
}

std::optional<QString> ConfigurationCsvImport::poolAfter(const Line& line, const std::optional<QString>& familyId,
                                                         const std::optional<Product>& target) const
{
    // A file with a family column says where the product goes (a blank cell takes it out); else it stays.
    const std::optional<QString> family = line.has(Field::Family) ? familyId : target ? target->familyId : std::nullopt;
    // Only a "shared" family has a pool. A new product in a file without a family column therefore
    // gets none.
    return family && familyMode(*family) == u"shared"_s ? family : std::nullopt;
}

std::optional<QString> ConfigurationCsvImport::knownFamily(const Line& line) const
{
    // The same lower-case key as fastEnsureFamily(), but without creating the family.
    const std::optional<QString> name = line.value(Field::Family);
    if (!name)
        return std::nullopt;
    const auto found = _families.constFind(name->toLower());
    return found == _families.cend() ? std::nullopt : std::optional(*found);
}

bool ConfigurationCsvImport::joinsPool(const Line& line, const Product& target) const
{
    // A family the file names and the catalogue lacks is made "individual": no pool to join.
    const std::optional<QString> pool = poolAfter(line, knownFamily(line), target);
    // False for a product that already shares the stock of this very family; true when it comes
    // from another family or still has stock of its own.
    return pool && (target.inventoryMode != u"shared"_s || target.familyId != pool);
}

std::optional<QString> ConfigurationCsvImport::poolOf(const Product& product)
{
    // Answered from the product in hand where possible, so the inventory is asked just about
    // products marked as shared.
    if (product.inventoryMode != u"shared"_s || !product.familyId)
        return std::nullopt;
    return _repositories.inventory().sharedFamilyOf(product.id);
}

// Reads the file once before anything is written, to learn which count the existing members of
// each shared family give. Members of a pool have one stock between them, so their lines should
// all carry the same number.
void ConfigurationCsvImport::countPools()
{
    if (!_options.stock)
        return;
    for (const DataLine& data : _dataLines) {
        const Line line {&_records[data.record], &data, this};
        const std::optional<Product> target = fastFindImportTarget(line);
        const std::optional<QString> pool = poolAfter(line, knownFamily(line), target);
        // Only the members the family already had count it; a product joining it adds to it.
        if (!pool || !target || poolOf(*target) != pool)
            continue;
        QString fault;
        // A medicine is never a member of a shared family.
        const std::optional<LineNumbers> numbers = checkedNumbers(line, target, false, fault);
        // A line that will fail, or one without a count, has no say in the pool.
        if (!numbers || !numbers->stock)
            continue;
        // With counts 10, 10 and 12 the first sets the pool to 10, the second agrees and the third
        // marks it as differing. settlePool() then leaves the pool alone, and countMemberStock()
        // fails the lines of its members.
        PoolCount& count = _poolCounts[*pool];
        if (!count.count)
            count.count = numbers->stock;
        else if (std::abs(*count.count - *numbers->stock) > InventoryRepository::Tolerance)
            count.differs = true;
    }
}

// Writes the count the file agrees on to the pool, at most once per import. An unknown pool, one
// without a count, or one whose members differ stays as it is.
void ConfigurationCsvImport::settlePool(const QString& familyId, const std::optional<QString>& memberId)
{
    const auto pool = _poolCounts.find(familyId);
    if (pool == _poolCounts.end() || pool->settled || pool->differs || !pool->count)
        return;
    // Marked as done even for a count of 0, so a later line does not try again.
    pool->settled = true;
    // A count of 0 or below changes nothing, as for a product's own stock.
    if (*pool->count > 0)
        _repositories.inventory().setFamilyStockExact(familyId, *pool->count, u"Importación de catálogo Korvel"_s,
                                                      {.relatedProductId = memberId});
}

// Handles the count on a line whose product was already in the pool. The amount is not added to
// anything: it has to match the pool's count, and the product is then activated and counted as
// having stock.
void ConfigurationCsvImport::countMemberStock(const Line& line, Product& product, const QString& familyId,
                                              double quantity)
{
    PoolCount& pool = _poolCounts[familyId];
    // A pool without a count agrees with whatever the line says; otherwise the two may differ by
    // the inventory's tolerance.
    const bool agrees = !pool.count || std::abs(*pool.count - quantity) <= InventoryRepository::Tolerance;
    if (pool.differs || !agrees) {
        failLine(line, u"Los integrantes de la familia «"_s + _familyRows.value(familyId).first
                           + u"» traen existencias distintas."_s);
        return;
    }
    if (!pool.settled) {
        // A member the first reading did not see (a product an earlier line created): its count is the pool's.
        pool.count = quantity;
        settlePool(familyId, product.id);
    }
    // A count of 0 neither activates the product nor counts it among those with stock.
    if (quantity <= 0)
        return;
    activate(product);
    ++_withStock;
}

// The total covers each failed line, but only the first MaxNamedFailures keep their reason, so the
// list can be shorter than the count.
void ConfigurationCsvImport::failLine(const Line& line, const QString& reason)
{
    ++_failed;
    if (_failures.size() < size_t(CatalogImportResult::MaxNamedFailures))
        _failures.push_back({.line = line.record->line, .reason = reason});
}

QString ConfigurationCsvImport::headerText(int column) const
{
    // Headers are the file's own text: kept short and single-line in a message.
    QString header = _records.front().cells[column].trimmed().left(40);
    for (QChar& c : header) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return header;
}

// Finds a category by name whatever its case, or creates it with the spelling of the first line
// that names it. "Bebidas" and "BEBIDAS" are one category.
std::optional<QString> ConfigurationCsvImport::fastEnsureCategory(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    const QString key = name->toLower();
    if (const auto found = _categories.constFind(key); found != _categories.cend())
        return *found;
    const QString id = newRowId();
    db().execute(u"INSERT INTO categories (id, name) VALUES (?, ?)"_s, {id, *name});
    _categories.insert(key, id);
    return id;
}

// Works like fastEnsureCategory(). The line's category is stored only with a new family; one that
// exists keeps its own.
std::optional<QString> ConfigurationCsvImport::fastEnsureFamily(const std::optional<QString>& name,
                                                                const std::optional<QString>& categoryId)
{
    if (!name)
        return std::nullopt;
    const QString key = name->toLower();
    if (const auto found = _families.constFind(key); found != _families.cend())
        return *found;
    const QString id = newRowId();
    db().execute(u"INSERT INTO families (id, name, category_id) VALUES (?, ?, ?)"_s, {id, *name, categoryId});
    _families.insert(key, id);
    // The insert does not name inventory_mode, so the remembered mode must match what the table
    // gives a new row; poolAfter() decides from this entry.
    _familyRows.insert(id, {*name, u"individual"_s});
    return id;
}

// Finds the product a line is about: by internal code, then by each code of the JSON list in
// order, then by the plain code. The first match wins. An internal code nobody has does not end
// the search, so a product can still be found by its barcode.
std::optional<Product> ConfigurationCsvImport::fastFindImportTarget(const Line& line) const
{
    const auto known = [this](const QString& id) -> std::optional<Product> {
        const auto product = _products.find(id);
        return product == _products.end() ? std::nullopt : std::optional(product->second);
    };
    const auto byCode = [&](const QString& code) -> std::optional<Product> {
        const auto id = _codes.constFind(code.trimmed().toLower());
        return id == _codes.cend() ? std::nullopt : known(*id);
    };
    if (const std::optional<QString> internal = line.value(Field::InternalCode)) {
        if (const auto id = _internalCodes.constFind(internal->toLower()); id != _internalCodes.cend())
            return known(*id);
    }
    for (const QJsonObject& object : line.data->codes) {
        if (std::optional<Product> found = byCode(jsonText(object.value(u"codigo"_s))))
            return found;
    }
    if (const std::optional<QString> plain = line.value(Field::PlainCode))
        return byCode(*plain);
    return std::nullopt;
}

QString ConfigurationCsvImport::fastGenerateInternalCode()
{
    QString code;
    do {
        ++_internalCodeCounter;
        // At least five digits, padded with zeros: 43 gives P00043 and 123456 gives P123456.
        code = u'P' + QStringLiteral("%1").arg(_internalCodeCounter, 5, 10, QLatin1Char('0'));
    } while (_internalCodes.contains(code.toLower()));
    return code;
}

// Stores a new product from the line and returns it as remembered. It writes no stock and takes
// the mode "individual"; joining a family that imposes its mode is left to updateProduct(). The
// name must be present, which checkedNumbers() has ensured.
Product ConfigurationCsvImport::createProduct(const Line& line, const LineNumbers& numbers,
                                              const std::optional<QString>& categoryId,
                                              const std::optional<QString>& familyId, bool active)
{
    // Read once, so both timestamps are equal. They are cut to whole seconds: 10:15:30.750 is kept
    // as 10:15:30.
    const QDateTime now = _repositories.context().clock.now();
    Product product {
        .id = newRowId(),
        .internalCode = line.value(Field::InternalCode).value_or(QString()),
        .name = *line.value(Field::Name),
        .shortName = line.value(Field::ShortName),
        .brand = line.value(Field::Brand),
        .itemType = line.value(Field::ItemType).value_or(Physical),
        .variant = line.value(Field::Variant),
        .presentationValue = numbers.presentationValue,
        .presentationUnit = line.value(Field::PresentationUnit),
        .reviewStatus = u"confirmed"_s,
        .categoryId = categoryId,
        .familyId = familyId,
        // A new member of a family that sets its price sells at the family's, as on every other road.
        .salePriceCents = _familyPrices.of(familyId).value_or(numbers.salePrice.value_or(0)),
        .costPriceCents = numbers.costPrice,
        .wholesalePriceCents = numbers.wholesalePrice,
        .specialPrice1Cents = numbers.specialPrice1,
        .specialPrice2Cents = numbers.specialPrice2,
        .taxRateBps = numbers.taxRate,
        .unit = line.value(Field::SaleUnit).value_or(u"pieza"_s),
        .imagePath = std::nullopt,
        .inventoryMode = u"individual"_s,
        .active = active,
        .archived = false,
        .watched = false,
        .minStockQuantity = numbers.minimumStock,
        .createdAt = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch()),
        .updatedAt = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch()),
    };
    if (product.internalCode.isEmpty())
        product.internalCode = fastGenerateInternalCode();
    // The values follow the column order. Three columns are written as literals in the SQL
    // (image_path, archived and watched), so 27 columns take 24 bound values; adding a column
    // means changing both lists at the same place.
    db().execute(u"INSERT INTO products (id, internal_code, name, short_name, brand, item_type, variant,"
                 " presentation_value, presentation_unit, review_status, category_id, family_id, sale_price_cents,"
                 " cost_price_cents, wholesale_price_cents, special_price1_cents, special_price2_cents, tax_rate_bps,"
                 " unit, image_path, inventory_mode, active, archived, watched, min_stock_quantity, created_at,"
                 " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, 0, 0, ?,"
                 " ?, ?)"_s,
                 {product.id,
                  product.internalCode,
                  product.name,
                  product.shortName,
                  product.brand,
                  product.itemType,
                  product.variant,
                  product.presentationValue,
                  product.presentationUnit,
                  product.reviewStatus,
                  product.categoryId,
                  product.familyId,
                  product.salePriceCents,
                  product.costPriceCents,
                  product.wholesalePriceCents,
                  product.specialPrice1Cents,
                  product.specialPrice2Cents,
                  product.taxRateBps,
                  product.unit,
                  product.inventoryMode,
                  product.active,
                  product.minStockQuantity,
                  product.createdAt,
                  product.updatedAt});
    rememberProduct(product);
    return product;
}

// Writes the line over an existing product through the product repository and returns the row as
// it stands afterwards.
Product ConfigurationCsvImport::updateProduct(const Product& current, const Line& line, const LineNumbers& numbers,
                                              const std::optional<QString>& categoryId,
                                              const std::optional<QString>& familyId)
{
    // A column the file lacks says nothing about the product: its value stays. A present column writes what
    // it holds, a blank cell clearing an optional value.
    const auto fromFile = [&line](Field field, bool wanted, const auto& read, const auto& kept) {
        // The value is replaced only when the options want the field and the file has its column;
        // read may then be empty, which clears the value.
        return wanted && line.has(field) ? read : kept;
    };
    const auto text = [&](Field field, const std::optional<QString>& kept) {
        return fromFile(field, true, line.value(field), kept);
    };
    // Blank cells do not clear everything: the item type, the unit and the two special prices keep
    // their present value, as the sale price does. The internal code is not part of the edit, so a
    // line found by barcode does not change it.
    const ProductEdit edit {
        .name = *line.value(Field::Name),
        .shortName = text(Field::ShortName, current.shortName),
        .brand = text(Field::Brand, current.brand),
        .itemType = line.value(Field::ItemType).value_or(current.itemType),
        .variant = text(Field::Variant, current.variant),
        .presentationValue
        = fromFile(Field::PresentationValue, true, numbers.presentationValue, current.presentationValue),
        .presentationUnit = text(Field::PresentationUnit, current.presentationUnit),
        .categoryId = fromFile(Field::Category, true, categoryId, current.categoryId),
        .familyId = fromFile(Field::Family, true, familyId, current.familyId),
        // The sale price is never blank in the product: a blank cell keeps it, as an absent column does.
        .salePriceCents = numbers.salePrice.value_or(current.salePriceCents),
        .costPriceCents = fromFile(Field::CostPrice, _options.costPrices, numbers.costPrice, current.costPriceCents),
        .wholesalePriceCents
        = fromFile(Field::WholesalePrice, _options.salePrices, numbers.wholesalePrice, current.wholesalePriceCents),
        .specialPrice1Cents = numbers.specialPrice1 ? numbers.specialPrice1 : current.specialPrice1Cents,
        .specialPrice2Cents = numbers.specialPrice2 ? numbers.specialPrice2 : current.specialPrice2Cents,
        .taxRateBps = fromFile(Field::TaxRate, true, numbers.taxRate, current.taxRateBps),
        .unit = line.value(Field::SaleUnit).value_or(current.unit),
        .imagePath = current.imagePath,
        .inventoryMode = current.inventoryMode,
        .minStockQuantity
        = fromFile(Field::MinimumStock, _options.minimumStock, numbers.minimumStock, current.minStockQuantity),
    };
    _repositories.products().update(current, edit);
    // Read again because the update can store more than the edit says, such as the mode and prices
    // a family imposes. Later lines must see that state.
    const Product updated = _repositories.products().getById(current.id).value_or(current);
    rememberProduct(updated);
    return updated;
}

bool ConfigurationCsvImport::retiredByMerge(const Product& product)
{
    // Merged into a product since deleted or archived, it holds no goods either: they have no live place.
    const MergeChain::End end = MergeChain(db()).endOf(product);
    // True when the chain of merges ends at another product or cannot be followed to a usable end.
    // A product that was not merged is its own end.
    return end.refusal || end.product.id != product.id;
}

void ConfigurationCsvImport::activate(Product& product)
{
    // A count never brings back what the owner archived.
    if (product.active || product.archived)
        return;
    db().execute(u"UPDATE products SET active = 1 WHERE id = ?"_s, {product.id});
    // The caller's copy is changed as well as the table, because importLine() goes on to pass it
    // to updateProduct() as the current state.
    product.active = true;
    rememberProduct(product);
}

// Sets the product's own stock to the line's count, replacing the old amount rather than adding to
// it, and records the change. Callers pass a quantity above 0.
void ConfigurationCsvImport::setOwnStock(Product& product, double quantity, bool justCreated)
{
    SqlConnection& connection = db();
    const QDateTime now = _repositories.context().clock.now();
    activate(product);
    double before = 0.0;
    std::optional<QString> stockRowId;
    // A product created by this same line has no stock row yet, so the query is spared and the
    // count before is 0.
    if (!justCreated) {
        connection.query(u"SELECT id, quantity FROM product_stock WHERE product_id = ?"_s, {product.id},
                         [&](const SqlRow& row) {
                             stockRowId = row.value(0).toText();
                             before = row.value(1).toReal();
                         });
    }
    // The line was refused with its column before anything was written for a stock past the largest (readNumbers).
    EntryBounds::requireStored(StoredQuantity::Stock, quantity);
    // The existing row is updated in place, so a product does not get a second stock row here.
    if (stockRowId) {
        connection.execute(u"UPDATE product_stock SET quantity = ?, updated_at = ? WHERE id = ?"_s,
                           {quantity, now, *stockRowId});
    } else {
        connection.execute(u"INSERT INTO product_stock (id, product_id, quantity, updated_at) VALUES (?, ?, ?, ?)"_s,
                           {newRowId(), product.id, quantity, now});
    }
    // Going from 12 to 5 is recorded as the old value 12 and the new value 5, with a movement type
    // derived from those two amounts.
    _repositories.auditLog().record(product.id, u"product_stock"_s,
                                    {.fieldName = u"quantity"_s,
                                     .oldValue = decimalText(before),
                                     .newValue = decimalText(quantity),
                                     .reason = u"Importación de catálogo Korvel"_s,
                                     .movementType = InventoryMovementTypes::forCount(before, quantity),
                                     .sourceType = u"manual_adjustment"_s});
    ++_withStock;
}

void ConfigurationCsvImport::fastImportCodes(const QString& productId, const std::vector<QJsonObject>& codes)
{
    for (const QJsonObject& object : codes) {
        const QJsonValue type = object.value(u"tipo"_s);
        // A missing or null type makes the code a primary one. A type that is given is stored as
        // the file has it.
        fastImportCode(productId, jsonText(object.value(u"codigo"_s)).trimmed(),
                       type.isUndefined() || type.isNull() ? u"upc_primary"_s : jsonText(type));
    }
}

void ConfigurationCsvImport::fastImportPlainCode(const QString& productId, const std::optional<QString>& code)
{
    if (code)
        fastImportCode(productId, *code, u"upc_primary"_s);
}

// Adds one code to the product unless the code is already known.
void ConfigurationCsvImport::fastImportCode(const QString& productId, const QString& code, const QString& type)
{
    const QString key = code.toLower();
    // A code stays with the product that has it, even if this line belongs to another one. This
    // also drops a plain code that repeats one from the JSON list.
    if (code.isEmpty() || _codes.contains(key))
        return;
    try {
        db().execute(u"INSERT INTO product_codes (id, product_id, code, code_type, active) VALUES (?, ?, ?, ?, 1)"_s,
                     {newRowId(), productId, code, type});
    } catch (const SqlException&) {
        // A row the database refuses costs just this code; the line goes on, and the code is not
        // remembered as taken.
        return;
    }
    _codes.insert(key, productId);
}

// Adds the line's sale rules to the product. Rules are only added: one that the file no longer
// lists stays.
void ConfigurationCsvImport::fastImportRules(const Product& product, const std::vector<QJsonObject>& saleModes)
{
    const QString& productId = product.id;
    for (const QJsonObject& object : saleModes) {
        const QString type = jsonText(object.value(u"tipo"_s));
        // A rule without a type is skipped without failing the line.
        if (type.isEmpty())
            continue;
        const QString labelText = jsonText(object.value(u"etiqueta"_s)).trimmed();
        const std::optional<QString> label = labelText.isEmpty() ? std::nullopt : std::optional(labelText);
        // A fraction of a piece failed the line before it wrote anything; a near-whole amount is its whole number.
        const std::optional<SaleModeQuantities> fit
            = SaleModeUnitRule::fitted(product.unit, type,
                                       {.presetQuantity = jsonReal(object.value(u"cantidad"_s)),
                                        .allowedIncrement = jsonReal(object.value(u"incremento"_s))});
        if (!fit)
            continue;
        const std::optional<double> quantity = fit->presetQuantity;
        // Its line was refused before anything was written unless the price reads (saleModePriceFault).
        const std::optional<qint64> price
            = EntryBounds::readAmount(jsonText(object.value(u"precio"_s)), AmountSign::NotNegative);
        const std::optional<double> increment = fit->allowedIncrement;
        // Built from the fitted quantities, the form in which rules are stored, so the key matches
        // one made from a stored row and importing the file again adds nothing.
        const QString key = saleModeKey(productId, type, label, quantity, price, increment);
        if (_saleModeKeys.contains(key))
            continue;
        // An order that is no whole number, or none an int holds, sorts first.
        const std::optional<qint64> typed = CountText::read(jsonText(object.value(u"orden"_s)));
        // An order of "3" is stored as 3, while "2.5" and "99999999999" both become 0.
        const bool fits = typed && *typed >= std::numeric_limits<int>::min() && *typed <= std::numeric_limits<int>::max();
        const qint64 order = fits ? *typed : 0;
        // The line was refused before anything was written for a quantity the rule may not hold (saleModePriceFault).
        EntryBounds::requireStored(StoredQuantity::RuleQuantity, quantity);
        EntryBounds::requireStored(StoredQuantity::RuleQuantity, increment);
        db().execute(u"INSERT INTO sale_modes (id, product_id, mode_type, label, preset_quantity, preset_price_cents,"
                     " allowed_increment, active, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?)"_s,
                     {newRowId(), productId, type, label, quantity, price, increment, order});
        // Recorded at once, so the same rule listed twice in one cell is stored a single time.
        _saleModeKeys.insert(key);
    }
}

// Keeps the lookup tables in step with the database, and must follow each write to a product. A
// stale copy would be taken as the current state by the next line that names the product.
void ConfigurationCsvImport::rememberProduct(const Product& product)
{
    _products.insert_or_assign(product.id, product);
    // Trimmed and in lower case, the form that fastFindImportTarget() and
    // fastGenerateInternalCode() look up.
    const QString internal = product.internalCode.trimmed().toLower();
    if (!internal.isEmpty())
        _internalCodes.insert(internal, product.id);
}

} // namespace korvel
