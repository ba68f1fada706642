#include "repositories/spreadsheet_xlsx_import.h"

#include "core/catalog/catalog_csv.h"
#include "core/catalog/product_text.h"
#include "core/utils/product_similarity.h"
#include "core/utils/row_id.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/pricing_rules.h"
#include "korvel_register_shared/quantity_text.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/audit_log_repository.h"
#include "repositories/inventory_movement_types.h"
#include "repositories/inventory_repository.h"
#include "repositories/nobody_acting.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"

#include <cmath>

namespace korvel {

using namespace Qt::StringLiterals;

namespace {

/** The real number of a number cell, as the spreadsheet wrote it ("2.5", "1e+308"); nothing when it is none. */
std::optional<double> sheetNumber(const QString& text)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

/**
 * The cents a spreadsheet's number stands for when it is a whole number of cents but for the noise of binary
 * fractions (2.4899999999999998 is 249); nothing for a number with a real third decimal (12.345) or none at all.
 */
std::optional<qint64> wholeCentsOfNumber(const QString& text)
{
    const std::optional<double> value = sheetNumber(text);
    if (!value)
        return std::nullopt;
    const double cents = *value * 100.0;
    const double rounded = std::round(cents);
    // Far beyond the largest amount: the reader refuses the text as it stands.
    if (!std::isfinite(rounded) || std::abs(rounded) > 1e15)
        return std::nullopt;
    // A few units in the last place of the number, as a sum or a product in the spreadsheet leaves them.
    const double noise = std::max(1e-9, std::abs(cents) * 1e-12);
    if (std::abs(cents - rounded) > noise)
        return std::nullopt;
    return qint64(rounded);
}

/** @p cents as a money field would show them typed: "-2.49", "2500.00". */
QString typedCents(qint64 cents)
{
    const qint64 magnitude = std::abs(cents);
    return (cents < 0 ? u"-"_s : QString()) + QString::number(magnitude / 100) + u'.'
        + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

SpreadsheetXlsxImport::SpreadsheetXlsxImport(Repositories& repositories, XlsxSheet sheet,
                                             const SpreadsheetImportOptions& options, QElapsedTimer stopwatch)
    : CatalogImportJob(repositories.database())
    , _repositories(repositories)
    , _sheet(std::move(sheet))
    , _options(options)
    , _stopwatch(stopwatch)
{
    if (!_sheet.exists || !_sheet.hasHeader) {
        _empty = true;
        return;
    }
    if (_sheet.truncated || qsizetype(_sheet.rows.size()) > MaxDataRows)
        throw ArgumentError(u"El catálogo supera el límite de 100,000 productos."_s);
    // The reader kept the columns columnsOf picked, in the order of the column table.
    for (int c = 0; c < ColumnCount; ++c)
        _columns[c] = c < _sheet.columns.size() && _sheet.columns[c] >= 0 ? c : -1;
    if (_columns[Code] < 0 || _columns[Name] < 0)
        throw ArgumentError(u"El archivo no tiene columnas \"Código\" y \"Producto\" — no parece un catálogo de"
                            " Eleventa."_s);
}

QList<int> SpreadsheetXlsxImport::columnsOf(const QStringList& header)
{
    const QStringList headers {u"codigo"_s,       u"producto"_s,   u"p. costo"_s,    u"p. venta"_s,     u"p. mayoreo"_s,
                               u"departamento"_s, u"existencia"_s, u"inv. minimo"_s, u"tipo de venta"_s};
    QStringList normalized;
    for (const QString& text : header)
        normalized.append(CatalogCsv::normalizeHeader(text));
    QList<int> columns;
    for (const QString& name : headers)
        columns.append(int(normalized.indexOf(name)));
    return columns;
}

bool SpreadsheetXlsxImport::isRealDepartment(const QString& name)
{
    const QString key = name.trimmed().toLower();
    return !key.isEmpty() && key != u"- sin departamento -";
}

void SpreadsheetXlsxImport::loadWorkingState()
{
    if (_empty)
        return;
    SqlConnection& db = _repositories.database().connection();
    db.query(u"SELECT code FROM product_codes WHERE active = 1"_s, {},
             [&](const SqlRow& row) { _knownCodes.insert(row.value(0).toText().trimmed().toLower()); });
    db.query(u"SELECT id, name FROM categories ORDER BY rowid DESC"_s, {}, [&](const SqlRow& row) {
        _categories.insert(row.value(1).toText().trimmed().toLower(), row.value(0).toText());
    });
    for (const Product& p : db.select<ProductsTable>(u"SELECT * FROM products WHERE active = 1 AND archived = 0"_s)) {
        _similarityTexts.insert(
            productSimilarityText({p.name, p.brand, p.variant, p.presentationValue, p.presentationUnit}));
    }
}

bool SpreadsheetXlsxImport::hasNextChunk() const
{
    return !_empty && _nextRow < _sheet.rows.size();
}

void SpreadsheetXlsxImport::writeChunk()
{
    const size_t end = std::min(_sheet.rows.size(), _nextRow + ChunkRows);
    NobodyActing nobody(_repositories);
    _repositories.database().connection().transaction([&] {
        for (size_t i = _nextRow; i < end; ++i)
            importRow(i);
    });
    _nextRow = end;
}

CatalogImportResult SpreadsheetXlsxImport::summarize()
{
    if (_empty)
        return {};
    if (_created > 0) {
        try {
            _repositories.auditLog().record(u"eleventa_import"_s, u"catalog_import"_s,
                                            {.fieldName = u"catalog"_s,
                                             .oldValue = u"0"_s,
                                             .newValue = QString::number(_created),
                                             .reason = u"Importación masiva de catálogo Eleventa: "_s
                                                 + QString::number(_created)
                                                 + u" productos registrados con sus existencias iniciales."_s,
                                             .movementType = InventoryMovementTypes::forCount(0, _created),
                                             .sourceType = u"manual_adjustment"_s});
        } catch (const std::exception&) {
            // The summary only describes the import; the products are written already.
        }
    }
    return {.created = _created,
            .updated = 0,
            .skippedExisting = _skipped,
            .failed = _failed,
            .sentToReview = _sentToReview,
            .failures = _failures,
            .durationMicroseconds = _stopwatch.nsecsElapsed() / 1000};
}

QString SpreadsheetXlsxImport::cell(const QStringList& row, Column column) const
{
    const int index = _columns[column];
    return index >= 0 && index < row.size() ? row[index].trimmed() : QString();
}

std::optional<qint64> SpreadsheetXlsxImport::priceCell(size_t index, Column column, QString& refusal) const
{
    QString text = cell(_sheet.rows[index], column);
    if (isNumberCell(index, column)) {
        if (const std::optional<qint64> cents = wholeCentsOfNumber(text))
            text = typedCents(*cents);
    } else if (text.startsWith(u'$')) {
        // A peso sign before the digits is how such a program writes a price as text.
        text = text.mid(1).trimmed();
    }
    refusal = EntryBounds::amountRefusal(text, AmountSign::NotNegative);
    return EntryBounds::readAmount(text, AmountSign::NotNegative);
}

std::optional<double> SpreadsheetXlsxImport::quantityCell(size_t index, Column column, QString& refusal) const
{
    const QString text = cell(_sheet.rows[index], column);
    if (isNumberCell(index, column)) {
        if (const std::optional<double> number = sheetNumber(text))
            return number;
    }
    refusal = QuantityText::refusal(text);
    return QuantityText::read(text);
}

bool SpreadsheetXlsxImport::isNumberCell(size_t index, Column column) const
{
    const int position = _columns[column];
    return position >= 0 && position < 64 && (_sheet.numberCells[index] >> position & 1);
}

std::optional<QString> SpreadsheetXlsxImport::fastEnsureCategory(const QString& name)
{
    if (!isRealDepartment(name))
        return std::nullopt;
    const QString key = name.toLower();
    if (const auto found = _categories.constFind(key); found != _categories.cend())
        return *found;
    const QString id = newRowId();
    _repositories.database().connection().execute(u"INSERT INTO categories (id, name) VALUES (?, ?)"_s, {id, name});
    _categories.insert(key, id);
    return id;
}

qint64 SpreadsheetXlsxImport::priceFromMargin(std::optional<qint64> costPrice) const
{
    // The file's prices stand on their own: the margin is added to the cost, and no cash rounding applies.
    const std::optional<double> margin = _options.defaultMarginPercent;
    if (!costPrice || !margin)
        return 0;
    // A cost beyond the largest amount suggests nothing here; its row fails on the cost.
    return acceptedSalePriceForCost(*costPrice, PricingMethod::Markup, *margin, {.enabled = false}).value_or(0);
}

void SpreadsheetXlsxImport::failRow(size_t index, Column column, const QString& reason)
{
    ++_failed;
    if (_failures.size() >= size_t(CatalogImportResult::MaxNamedFailures))
        return;
    // The sheet's own row number: the header is row 1.
    const QString header = _sheet.header.value(_sheet.columns.value(column, -1)).trimmed().left(40);
    _failures.push_back({.line = int(index) + 2, .reason = u"«"_s + header + u"»: "_s + reason});
}

void SpreadsheetXlsxImport::importRow(size_t index)
{
    const QStringList& row = _sheet.rows[index];
    const QString code = cell(row, Code);
    const QString name = cell(row, Name);
    if (code.isEmpty() || name.isEmpty()) {
        ++_failed;
        return;
    }
    const QString codeKey = code.toLower();
    if (_knownCodes.contains(codeKey)) {
        ++_skipped;
        return;
    }
    // A text the product form would not take (a control character) never becomes a product's.
    for (Column column : {Code, Name, Department}) {
        if (ProductText::faultOf(cell(row, column)) != ProductText::Fault::None) {
            ++_failed;
            return;
        }
    }
    const QString unit = cell(row, SaleKind).toLower().contains(u"granel") ? u"kg"_s : u"pieza"_s;
    // Every price the options read is read whole before anything is written: one that does not read as the
    // screens read it fails the row, naming its column, rather than becoming a product at $0.00.
    std::optional<qint64> prices[ColumnCount];
    for (const auto& [column, read] :
         {std::pair {SalePrice, _options.salePrices}, std::pair {CostPrice, _options.costPrices},
          std::pair {WholesalePrice, _options.salePrices}}) {
        QString refusal;
        prices[column] = read ? priceCell(index, column, refusal) : std::nullopt;
        if (!refusal.isEmpty()) {
            failRow(index, column, refusal);
            return;
        }
    }
    const std::optional<qint64> costPrice = prices[CostPrice];
    const qint64 salePrice = _options.salePrices ? prices[SalePrice].value_or(0) : priceFromMargin(costPrice);
    std::optional<qint64> wholesalePrice = prices[WholesalePrice];
    if (wholesalePrice && *wholesalePrice < 1)
        wholesalePrice.reset();
    // A quantity is read as the owner wrote it: "2,500" or "abc" fails the row, naming its column, rather than
    // becoming 2.5 or no stock at all.
    std::optional<double> quantities[ColumnCount];
    for (const auto& [column, read] : {std::pair {MinimumStock, _options.minimumStock}, std::pair {Stock, _options.stock}}) {
        QString refusal;
        quantities[column] = read ? quantityCell(index, column, refusal) : std::nullopt;
        if (!refusal.isEmpty()) {
            failRow(index, column, refusal);
            return;
        }
    }
    std::optional<double> minimumStock = quantities[MinimumStock];
    if (minimumStock && *minimumStock <= 0)
        minimumStock.reset();
    if (minimumStock) {
        if (const QString refusal = EntryBounds::storedQuantityRefusal(StoredQuantity::Minimum, *minimumStock);
            !refusal.isEmpty()) {
            failRow(index, MinimumStock, refusal);
            return;
        }
    }
    const double sheetStock = quantities[Stock].value_or(0.0);
    // The initial stock is received as one move: a larger one, or a fraction of a piece, fails the row
    // before its product exists.
    if (!InventoryRepository::isAcceptedMove(sheetStock)) {
        failRow(index, Stock, InventoryRepository::tooLargeMoveMessage());
        return;
    }
    const std::optional<double> wholeStock = SaleQuantityRule::wholeUnits(unit, sheetStock);
    if (!wholeStock) {
        failRow(index, Stock, SaleQuantityRule::fractionOfPieceMessage());
        return;
    }
    const double stock = *wholeStock;
    const std::optional<QString> categoryId = fastEnsureCategory(cell(row, Department));
    const QString similarity = productSimilarityText({.name = name});
    const bool similar = _similarityTexts.contains(similarity);

    const Product created = _repositories.products().create({
        .codes = {{code, u"upc_primary"_s}},
        .name = name,
        .salePriceCents = salePrice,
        .unit = unit,
        .categoryId = categoryId,
        .costPriceCents = costPrice,
        .wholesalePriceCents = wholesalePrice,
        .minStockQuantity = minimumStock,
        .reviewStatus = similar ? u"pending_review"_s : u"confirmed"_s,
    });
    if (stock > 0)
        _repositories.inventory().adjustProductStock(created.id, u"Importación catálogo Eleventa"_s, stock);
    _knownCodes.insert(codeKey);
    _similarityTexts.insert(similarity);
    ++_created;
    if (similar)
        ++_sentToReview;
}

} // namespace korvel
