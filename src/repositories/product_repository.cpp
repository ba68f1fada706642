/*
 * Keeps the product catalogue: products with their codes, aliases, prices, sale modes and review
 * status, from creation to archiving, merging or deletion. A typical write checks its input first,
 * then changes the rows and adds the history through recordProductChange() in one transaction. A
 * text search turns the text into product ids, by the index or by SQL, then loads and ranks those
 * products. Stock moves are left to the inventory repository and family price rules to
 * FamilySalePrices. Methods given a Product compare against that copy, so it must match what the
 * database holds.
 */
#include "repositories/product_repository.h"

#include "core/catalog/decimal_text.h"
#include "core/catalog/product_display.h"
#include "core/catalog/without_accents.h"
#include "core/sales/sale_mode_unit_rule.h"
#include "core/utils/row_id.h"
#include "database/audit_log_store.h"
#include "database/korvel_database.h"
#include "database/product_history_check.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "repositories/audit_log_repository.h"
#include "repositories/family_sale_prices.h"
#include "repositories/inventory_repository.h"
#include "repositories/json_id_list.h"
#include "repositories/merge_chain.h"
#include "repositories/product_search_index.h"
#include "repositories/without_accents_sql.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

// The texts below are stored in rows and compared in SQL; changing one would cut the code off from
// the rows already written.
const QString productEntity = QStringLiteral("product");
const QString sharedMode = QStringLiteral("shared");
// The primary code is the product's current main barcode. A code that loses that place becomes
// upc_previous and can be promoted again by deactivateCode().
const QString upcPrimary = QStringLiteral("upc_primary");
const QString upcPrevious = QStringLiteral("upc_previous");
const QString wholesaleThreshold = QStringLiteral("wholesale_threshold");
const QString inventoryPricesReason = QStringLiteral("Actualización desde entrada de inventario");

// Flags go into the history as words, since its old and new values are texts.
QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An unset amount stays absent and does not become "0", so the history tells "no price" from
// "price zero".
std::optional<QString> centsText(const std::optional<qint64>& cents)
{
    return cents ? std::optional<QString>(QString::number(*cents)) : std::nullopt;
}

std::optional<QString> quantityText(const std::optional<double>& value)
{
    // Both sides of a comparison in update() pass through this same format, so equal numbers give
    // equal texts and no history row.
    return value ? std::optional<QString>(decimalText(*value)) : std::nullopt;
}

/** A scanned text as lookups compare it: trimmed, with every line break removed. */
QString normalizedScan(const QString& text)
{
    // trimmed() handles the ends only; the two removals take out breaks inside the text, so
    // "750\r\n123" is looked up as "750123".
    QString normalized = text.trimmed();
    normalized.remove(QLatin1Char('\r'));
    normalized.remove(QLatin1Char('\n'));
    return normalized;
}

/** Refuses any price below zero or beyond the largest amount that may be entered, before anything is written. */
void requireAcceptedPrices(std::initializer_list<std::optional<qint64>> prices)
{
    for (const std::optional<qint64>& price : prices)
        EntryBounds::requirePrice(price);
}

/**
 * The family price rule: a "shared" or "detailed" family imposes its suggested prices on a product that
 * comes into it. A product that stays in its family keeps its own price and cost when the edit leaves
 * them as they were (a rename changes no price), and takes the family's when the edit changes them.
 */
void applyFamilyPrices(SqlConnection& db, const Product* current, const std::optional<QString>& familyId,
                       qint64& salePriceCents, std::optional<qint64>& costPriceCents)
{
    // A family that imposes nothing leaves both prices as the caller gave them.
    const std::optional<Family> family = FamilySalePrices::imposingFamily(db, familyId);
    if (!family)
        return;
    // A new product comes with a null current, so it never counts as staying and takes each price
    // the family suggests.
    const bool stays = current && current->familyId == familyId;
    // With a family price of 1500 and a member at 1400, an edit that sends 1400 keeps 1400, while
    // one that sends 1300 stores 1500. The cost below is judged apart from the price, so one can
    // stay while the other is replaced.
    if (family->suggestedSalePriceCents && !(stays && salePriceCents == current->salePriceCents))
        salePriceCents = *family->suggestedSalePriceCents;
    if (family->suggestedCostPriceCents && !(stays && costPriceCents == current->costPriceCents))
        costPriceCents = family->suggestedCostPriceCents;
}

/**
 * The inventory mode of a product in @p familyId: the family's own, so that what the product sells from
 * and what the family shows are one stock. @p requested when the product names no (existing) family.
 */
QString inventoryModeIn(SqlConnection& db, const std::optional<QString>& familyId, const QString& requested)
{
    if (!familyId)
        return requested;
    const std::optional<SqlValue> mode
        = db.scalar(QStringLiteral("SELECT inventory_mode FROM families WHERE id = ?"), {*familyId});
    // Both a missing family row and a NULL mode fall back to the requested mode.
    return mode && !mode->isNull() ? mode->toText() : requested;
}

/** The rank of a search result: 0 exact code, 1 exact name, 2 code prefix, 3 name prefix, 4 other. */
/** The rank of a match for the searched text @p q; every text is compared lower-cased and without accents. */
int searchRank(const Product& product, const QStringList& lowerCodes, const QString& q)
{
    // The caller must pass q already lower-cased and without accents, as rankedMatches() does;
    // only the product's side is converted here.
    const QString internal = withoutAccents(product.internalCode).toLower();
    const QString name = withoutAccents(product.name).toLower();
    const QString shortName = withoutAccents(product.shortName.value_or(QString())).toLower();
    // The tests run from the strongest match to the weakest and the first hit wins. For "coca", a
    // product named "Coca" gets 1, "Coca Light" gets 3 and "Chicle coca" gets 4, unless one of
    // their codes matches better.
    if (internal == q || lowerCodes.contains(q))
        return 0;
    if (name == q || shortName == q)
        return 1;
    if (internal.startsWith(q)
        || std::any_of(lowerCodes.begin(), lowerCodes.end(), [&](const QString& code) { return code.startsWith(q); }))
        return 2;
    if (name.startsWith(q) || (!shortName.isEmpty() && shortName.startsWith(q)))
        return 3;
    return 4;
}

// Both statements end with ORDER BY, so findByCode() can append a LIMIT. The oldest product comes
// first, with the id settling equal times, which makes the winner of a shared code the same on
// each scan.
const QString byCodeSql = QStringLiteral(
    "SELECT p.* FROM product_codes c JOIN products p ON p.id = c.product_id"
    " WHERE c.code = ? COLLATE NOCASE AND c.active = 1 AND p.archived = 0 ORDER BY p.created_at, p.id");
const QString byInternalCodeSql = QStringLiteral(
    "SELECT * FROM products WHERE internal_code = ? COLLATE NOCASE AND archived = 0 ORDER BY created_at, id");

} // namespace

ProductRepository::ProductRepository(const RepositoryContext& context, AuditLogRepository& auditLog,
                                     InventoryRepository& inventory)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
    , _inventory(inventory)
    , _searchIndex(std::make_unique<ProductSearchIndex>(context.database))
{ }

// Defined here because destroying the unique_ptr needs the complete ProductSearchIndex type, whose
// header this file includes.
ProductRepository::~ProductRepository() = default;

SqlConnection& ProductRepository::db()
{
    // The connection is asked for at each use and not kept in a member, so the database decides
    // which one serves the call.
    return _database.connection();
}

void ProductRepository::recordProductChange(const QString& productId, const QString& field,
                                            const std::optional<QString>& oldValue,
                                            const std::optional<QString>& newValue,
                                            const std::optional<QString>& reason, const std::optional<QDateTime>& at)
{
    // An empty field name is stored as absent: create() uses that for the row about the product as
    // a whole. Who made the change is added by recordByActing(), and callers that write several
    // tables call this inside their transaction so that history and data stand or fall together.
    _auditLog.recordByActing(productId, productEntity,
                             {.fieldName = field.isEmpty() ? std::nullopt : std::optional(field),
                              .oldValue = oldValue,
                              .newValue = newValue,
                              .reason = reason,
                              .createdAt = at});
}

// Records

QString ProductRepository::nextInternalCode()
{
    // The largest number is the last entry of its index: one row read, whatever the catalogue's size.
    const std::optional<SqlValue> largest
        = db().scalar(QStringLiteral("SELECT max(") + QLatin1StringView(KorvelDatabase::internalCodeNumberSql)
                      + QStringLiteral(") FROM products"));
    // An empty catalogue gives NULL and so starts at 1. A largest number of 41 gives "P00042";
    // five digits are the minimum width, so 100000 gives "P100000" and nothing is cut off.
    const qint64 next = (largest && !largest->isNull() ? largest->toInteger() : 0) + 1;
    return QLatin1Char('P') + QStringLiteral("%1").arg(next, 5, 10, QLatin1Char('0'));
}

std::optional<Product> ProductRepository::getById(const QString& productId)
{
    // Archived products are found too; a caller that wants only live ones has to test the flag.
    return db().selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId});
}

Product ProductRepository::create(const NewProduct& input)
{
    SqlConnection& connection = db();
    qint64 salePrice = input.salePriceCents;
    std::optional<qint64> costPrice = input.costPriceCents;
    // The family's prices are put in before the check below, so the amounts tested are those that
    // will be stored and not just those that were typed.
    applyFamilyPrices(connection, nullptr, input.familyId, salePrice, costPrice);
    requireAcceptedPrices(
        {salePrice, costPrice, input.wholesalePriceCents, input.specialPrice1Cents, input.specialPrice2Cents});
    EntryBounds::requireStored(StoredQuantity::Minimum, input.minStockQuantity);
    const QString inventoryMode = inventoryModeIn(connection, input.familyId, input.inventoryMode);
    // One code finds one product, whichever road creates it: addCode's rule, before anything is written.
    for (const ProductCodeInput& code : input.codes) {
        // Blank codes are skipped by this conflict test, and a conflict is raised before the
        // product gets an id or a row.
        const QString trimmed = code.code.trimmed();
        if (!trimmed.isEmpty() && codeTakenElsewhere(trimmed))
            throw ProductCodeConflict();
    }
    const QString id = newRowId();
    // The product, its codes, its stock row and its history are written together. The next
    // internal code is read in here as well, so that reading the largest number and using its
    // successor belong to one transaction.
    connection.transaction([&] {
        // One reading of the clock serves the product, its codes and its stock row, so they carry
        // the same time.
        const QDateTime now = _context.clock.now();
        ProductsCompanion row = ProductsCompanion::insert(id, nextInternalCode(), input.name, salePrice);
        row.createdAt = now;
        row.updatedAt = now;
        row.shortName = input.shortName;
        row.brand = input.brand;
        row.itemType = input.itemType;
        row.variant = input.variant;
        row.presentationValue = input.presentationValue;
        row.presentationUnit = input.presentationUnit;
        row.reviewStatus = input.reviewStatus;
        row.categoryId = input.categoryId;
        row.familyId = input.familyId;
        row.costPriceCents = costPrice;
        row.wholesalePriceCents = input.wholesalePriceCents;
        row.specialPrice1Cents = input.specialPrice1Cents;
        row.specialPrice2Cents = input.specialPrice2Cents;
        row.taxRateBps = input.taxRateBps;
        row.unit = input.unit;
        row.imagePath = input.imagePath;
        // The mode worked out from the family is stored, not the requested one; the stock row
        // below depends on the same value.
        row.inventoryMode = inventoryMode;
        row.minStockQuantity = input.minStockQuantity;
        connection.insert(ProductsTable(), row);
        for (const ProductCodeInput& code : input.codes) {
            ProductCodesCompanion codeRow;
            codeRow.id = newRowId();
            codeRow.productId = id;
            codeRow.code = code.code;
            codeRow.codeType = code.type;
            codeRow.createdAt = now;
            connection.insert(ProductCodesTable(), codeRow);
        }
        // A product in shared mode sells from its family's stock and gets no stock row of its own.
        // The others start with a row that names no quantity, so the table's default applies.
        if (inventoryMode != sharedMode) {
            ProductStockCompanion stock;
            stock.id = newRowId();
            stock.productId = id;
            stock.updatedAt = now;
            connection.insert(ProductStockTable(), stock);
        }
        recordProductChange(id, {}, std::nullopt, input.name, QStringLiteral("Producto creado"));
    });
    // Read back after the commit, so the caller also gets the columns that the insert left to the
    // database.
    return *getById(id);
}

// The refusals all come before the transaction, so a rejected edit writes nothing. The order
// matters: prices and inventory mode are first settled by the family, and the later checks and the
// history use those settled values.
void ProductRepository::update(const Product& current, const ProductEdit& edit, const std::optional<QString>& reason)
{
    SqlConnection& connection = db();
    qint64 salePrice = edit.salePriceCents.value;
    std::optional<qint64> costPrice = edit.costPriceCents.value;
    // The stored product is passed along here, unlike in create(), so a member that stays in its
    // family can keep a price the edit did not touch.
    applyFamilyPrices(connection, &current, edit.familyId.value, salePrice, costPrice);
    requireAcceptedPrices({salePrice, costPrice, edit.wholesalePriceCents.value, edit.specialPrice1Cents.value,
                           edit.specialPrice2Cents.value});
    EntryBounds::requireStored(StoredQuantity::Minimum, edit.minStockQuantity.value);
    // The family's mode wins over the one in the edit; the edit's mode counts only when no family
    // mode is found.
    QString inventoryMode = inventoryModeIn(connection, edit.familyId.value, edit.inventoryMode.value);
    // Out of its family a product has no shared stock to sell from: it keeps its own again.
    if (!edit.familyId.value && current.familyId && inventoryMode == sharedMode)
        inventoryMode = QStringLiteral("individual");
    // True when the product starts to sell from this family's pool, either from its own stock or
    // from another family's pool. An edit that stays in the same pool gives false, so the stock is
    // not pooled a second time.
    const bool joinsSharedStock = inventoryMode == sharedMode && edit.familyId.value
        && (current.inventoryMode != sharedMode || current.familyId != edit.familyId.value);
    // The test is made only on joining, so other edits of a product listed in medicine_products do
    // not reach it.
    if (joinsSharedStock
        && connection.scalar(QStringLiteral("SELECT 1 FROM medicine_products WHERE product_id = ?"), {current.id}))
        throw StateError(QStringLiteral("Un medicamento no puede usar inventario familiar compartido."));
    // Sale modes hold quantities that may not suit another unit, such as a fraction of something
    // sold by the piece. They are checked only when the unit really changes.
    if (edit.unit.value != current.unit)
        requireModesFitUnit(current.id, edit.unit.value);
    // Covers both leaving for no family and moving to another one; the inventory repository
    // decides whether the pool left behind allows it.
    if (current.familyId && edit.familyId.value != current.familyId)
        requireLeavesPoolWhole(current);
    // Goods counted in pieces from now on: the stock they sell from must already hold whole pieces.
    if (!InventoryRepository::countedInPieces(current.itemType, current.unit)) {
        // The pool is named only when the product will sell from it after the edit. Otherwise the
        // question is put about the product's own stock.
        const std::optional<QString> pool
            = inventoryMode == sharedMode ? edit.familyId.value : std::optional<QString>();
        if (const std::optional<QString> refusal
            = _inventory.unitChangeStockRefusal(current, edit.itemType.value, edit.unit.value, pool))
            throw UnitChangeRefusal(*refusal);
    }
    // From here on the product row, the stock it sells from and the history change together or not
    // at all.
    connection.transaction([&] {
        ProductsCompanion row;
        row.name = edit.name.value;
        row.shortName = edit.shortName.value;
        row.brand = edit.brand.value;
        row.itemType = edit.itemType.value;
        row.variant = edit.variant.value;
        row.presentationValue = edit.presentationValue.value;
        row.presentationUnit = edit.presentationUnit.value;
        row.categoryId = edit.categoryId.value;
        row.familyId = edit.familyId.value;
        row.salePriceCents = salePrice;
        // The row takes the settled price and cost, which may differ from those in the edit after
        // applyFamilyPrices().
        row.costPriceCents = costPrice;
        row.wholesalePriceCents = edit.wholesalePriceCents.value;
        row.specialPrice1Cents = edit.specialPrice1Cents.value;
        row.specialPrice2Cents = edit.specialPrice2Cents.value;
        row.taxRateBps = edit.taxRateBps.value;
        row.unit = edit.unit.value;
        row.imagePath = edit.imagePath.value;
        row.inventoryMode = inventoryMode;
        row.minStockQuantity = edit.minStockQuantity.value;
        row.updatedAt = _context.clock.now();
        connection.update(ProductsTable(), row, QStringLiteral("id = ?"), {current.id});
        // Done inside the transaction, so the product cannot be marked as shared while its own
        // goods stay outside the pool.
        if (joinsSharedStock)
            poolOwnStock(current, *edit.familyId.value);
        // A product that sells from its own stock needs a row there, and one that was shared may
        // have none. The NOT EXISTS test leaves an existing row, and so its quantity, untouched.
        if (inventoryMode != sharedMode) {
            connection.execute(QStringLiteral("INSERT INTO product_stock (id, product_id) SELECT ?, ?"
                                              " WHERE NOT EXISTS (SELECT 1 FROM product_stock WHERE product_id = ?)"),
                               {newRowId(), current.id, current.id});
        }
        // One row per changed audited field, in this fixed order.
        const std::vector<std::tuple<QString, std::optional<QString>, std::optional<QString>>> fields {
            {QStringLiteral("name"), current.name, edit.name.value},
            {QStringLiteral("itemType"), current.itemType, edit.itemType.value},
            {QStringLiteral("variant"), current.variant, edit.variant.value},
            {QStringLiteral("presentationValue"), quantityText(current.presentationValue),
             quantityText(edit.presentationValue.value)},
            {QStringLiteral("presentationUnit"), current.presentationUnit, edit.presentationUnit.value},
            {QStringLiteral("imagePath"), current.imagePath, edit.imagePath.value},
            {QStringLiteral("salePriceCents"), QString::number(current.salePriceCents), QString::number(salePrice)},
            {QStringLiteral("costPriceCents"), centsText(current.costPriceCents), centsText(costPrice)},
            {QStringLiteral("familyId"), current.familyId, edit.familyId.value},
            {QStringLiteral("inventoryMode"), current.inventoryMode, inventoryMode},
        };
        for (const auto& [field, before, after] : fields) {
            // Absent and present values compare as different, so filling in or clearing a field is
            // recorded too. Sale price, cost and inventory mode are compared as stored, so a
            // change imposed by the family appears in the history even if the user typed something
            // else.
            if (before != after)
                recordProductChange(current.id, field, before, after, reason);
        }
    });
}

void ProductRepository::poolOwnStock(const Product& product, const QString& familyId)
{
    // The inventory repository does the move; only the family's name is looked up here, because it
    // is handed over as text.
    const QString familyName
        = db().scalar(QStringLiteral("SELECT name FROM families WHERE id = ?"), {familyId})->toText();
    _inventory.poolOwnStock(product, familyName);
}

void ProductRepository::setActive(const Product& product, bool active, const std::optional<QString>& reason)
{
    // Setting the state the product already has writes nothing, so the history holds real changes
    // only.
    if (product.active == active)
        return;
    db().transaction([&] {
        ProductsCompanion row;
        row.active = active;
        row.updatedAt = _context.clock.now();
        db().update(ProductsTable(), row, QStringLiteral("id = ?"), {product.id});
        recordProductChange(product.id, QStringLiteral("active"), flagText(product.active), flagText(active), reason);
    });
}

// Codes, aliases and lookup

bool ProductRepository::codeTakenElsewhere(const QString& code, const QString& productId)
{
    // The comparison ignores case for ASCII letters, and codes of archived products do not count
    // as taken. IS NOT is also true against a NULL, where <> would give NULL and match no row at
    // all.
    return db()
        .scalar(QStringLiteral("SELECT 1 FROM product_codes c JOIN products p ON p.id = c.product_id"
                               " WHERE c.code = ? COLLATE NOCASE AND c.active = 1 AND c.product_id IS NOT ?"
                               " AND p.archived = 0 LIMIT 1"),
                {code, productId})
        .has_value();
}

// Adds a code or brings back one the product already has. After a successful call the product
// holds this text in a single row, however many rows differing only in case it had before.
void ProductRepository::addCode(const QString& productId, const QString& code, const QString& codeType)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return;
    SqlConnection& connection = db();
    // Checked before the product's own rows are looked at; the product itself is left out, so
    // repeating one of its own codes is no conflict.
    if (codeTakenElsewhere(trimmed, productId))
        throw ProductCodeConflict();
    // Inactive rows are included, newest first, so a code that was switched off is reused and not
    // stored twice.
    const std::vector<ProductCode> own = connection.select<ProductCodesTable>(
        QStringLiteral("SELECT * FROM product_codes WHERE product_id = ? AND code = ? COLLATE NOCASE"
                       " ORDER BY created_at DESC, rowid DESC"),
        {productId, trimmed});
    // The same code with the same type is already in force, so neither row nor history is written.
    // Case is ignored here too: typing "abc1" for a stored "ABC1" of the same type changes
    // nothing.
    if (!own.empty() && own.front().active && own.front().codeType == codeType)
        return;
    connection.transaction([&] {
        const QString keptId = own.empty() ? QString() : own.front().id;
        // The new primary code takes the place of the one in force, which stays active as a
        // previous code and still finds the product. The row about to be reused is left out, since
        // it gets its type below.
        if (codeType == upcPrimary) {
            connection.execute(QStringLiteral("UPDATE product_codes SET code_type = ? WHERE product_id = ?"
                                              " AND active = 1 AND code_type = ? AND id <> ?"),
                               {upcPrevious, productId, upcPrimary, keptId});
        }
        if (own.empty()) {
            ProductCodesCompanion row;
            row.id = newRowId();
            row.productId = productId;
            row.code = trimmed;
            row.codeType = codeType;
            row.createdAt = _context.clock.now();
            connection.insert(ProductCodesTable(), row);
        } else {
            // Older rows of the same code go first, so the newest can take the text as now typed.
            for (std::size_t i = 1; i < own.size(); ++i)
                connection.execute(QStringLiteral("DELETE FROM product_codes WHERE id = ?"), {own[i].id});
            ProductCodesCompanion row;
            row.code = trimmed;
            row.codeType = codeType;
            row.active = true;
            // A fresh time makes the reused code count as the newest, which puts it first in
            // codes().
            row.createdAt = _context.clock.now();
            connection.update(ProductCodesTable(), row, QStringLiteral("id = ?"), {keptId});
        }
        recordProductChange(productId, QStringLiteral("code"), std::nullopt, trimmed,
                            own.empty() ? QStringLiteral("Código agregado")
                                        : QStringLiteral("Código reactivado/actualizado"));
    });
}

std::vector<ProductCode> ProductRepository::codes(const QString& productId)
{
    // Newest first; rowid settles the order of codes created at the same time, such as those
    // written together by create().
    return db().select<ProductCodesTable>(
        QStringLiteral("SELECT * FROM product_codes WHERE product_id = ? AND active = 1"
                       " ORDER BY created_at DESC, rowid DESC"),
        {productId});
}

QHash<QString, QStringList> ProductRepository::activeCodeTexts(const QStringList& productIds)
{
    // The ids travel as one JSON parameter, so the statement stays the same however many there
    // are. A product without active codes gets no entry, so read the result with value() and not
    // by expecting each id.
    QHash<QString, QStringList> texts;
    db().query(QStringLiteral("SELECT product_id, code FROM product_codes WHERE active = 1"
                              " AND product_id IN (SELECT value FROM json_each(?))"
                              " ORDER BY created_at DESC, rowid DESC"),
               {jsonIdList(productIds)}, [&](const SqlRow& row) { texts[row.text(0)].append(row.text(1)); });
    return texts;
}

// The row is deleted, not switched off. If it was the primary code, the newest upc_previous takes
// its place, so the product does not lose its main code while it still has an earlier one.
void ProductRepository::deactivateCode(const ProductCode& code)
{
    SqlConnection& connection = db();
    connection.transaction([&] {
        connection.execute(QStringLiteral("DELETE FROM product_codes WHERE id = ?"), {code.id});
        std::optional<ProductCode> promoted;
        if (code.codeType == upcPrimary) {
            // Only a code that once gave up its place as primary is promoted; internal and
            // supplier codes are passed over. If there is none, the product stays without a
            // primary code.
            promoted = connection.selectOne<ProductCodesTable>(
                QStringLiteral("SELECT * FROM product_codes WHERE product_id = ? AND active = 1 AND code_type = ?"
                               " ORDER BY created_at DESC, rowid DESC LIMIT 1"),
                {code.productId, upcPrevious});
            if (promoted) {
                connection.execute(QStringLiteral("UPDATE product_codes SET code_type = ? WHERE id = ?"),
                                   {upcPrimary, promoted->id});
            }
        }
        recordProductChange(code.productId, QStringLiteral("code"), code.code, std::nullopt,
                            QStringLiteral("Código eliminado"));
        // The promotion gets its own history row, written after the one for the removed code, so
        // the history reads in the order of events.
        if (promoted) {
            recordProductChange(code.productId, QStringLiteral("codeType"), upcPrevious, upcPrimary,
                                QStringLiteral("UPC anterior restaurado como principal"));
        }
    });
}

void ProductRepository::addAlias(const QString& alias, const QString& productId)
{
    const QString trimmed = alias.trimmed();
    if (trimmed.isEmpty())
        return;
    SqlConnection& connection = db();
    // An alias the product already has is left alone, without a second row or a history entry.
    if (connection.scalar(QStringLiteral("SELECT 1 FROM product_aliases WHERE product_id = ? AND alias = ?"),
                          {productId, trimmed}))
        return;
    connection.transaction([&] {
        ProductAliasesCompanion row;
        row.id = newRowId();
        row.productId = productId;
        row.alias = trimmed;
        row.createdAt = _context.clock.now();
        connection.insert(ProductAliasesTable(), row);
        recordProductChange(productId, QStringLiteral("alias"), std::nullopt, trimmed,
                            QStringLiteral("Alias agregado"));
    });
}

std::optional<Product> ProductRepository::findByCode(const QString& text)
{
    // A blank scan ends here, before any query runs.
    const QString normalized = normalizedScan(text);
    if (normalized.isEmpty())
        return std::nullopt;
    // Several matches (imports can bring shared codes) must not stop a scan: the oldest product wins.
    for (const QString& sql : {byCodeSql, byInternalCodeSql}) {
        // Barcodes are tried before internal codes, so a text that is one product's barcode and
        // another's internal code finds the first. Two rows are enough to learn whether the code
        // is shared.
        std::vector<Product> found = db().select<ProductsTable>(sql + QStringLiteral(" LIMIT 2"), {normalized});
        if (found.empty())
            continue;
        // The join gives a product once for each matching code row, so two rows may be the same
        // product; only different ids mean a shared code.
        if (found.size() > 1 && found[0].id != found[1].id)
            qDebug() << "Varios productos comparten el código" << normalized << "; se usa el más antiguo";
        return std::move(found.front());
    }
    return std::nullopt;
}

std::optional<Product>
ProductRepository::findProductByCodeOrBarcode(const QString& text, const std::optional<QString>& skipProductId) noexcept
{
    try {
        // Uses the same normalization and the same two statements as findByCode(), so the form's
        // duplicate test and a scan agree on what matches.
        const QString normalized = normalizedScan(text);
        if (normalized.isEmpty())
            return std::nullopt;
        for (const QString& sql : {byCodeSql, byInternalCodeSql}) {
            // No LIMIT is added here: the oldest match may be the product being edited, and the
            // one that matters can come after it.
            for (Product& product : db().select<ProductsTable>(sql, {normalized})) {
                if (!skipProductId || product.id != *skipProductId)
                    return std::move(product);
            }
        }
    } catch (...) {
        // A duplicate test that fails must not block the form: it answers "no duplicate".
    }
    return std::nullopt;
}

// Search and catalogue reads

QSet<QString> ProductRepository::searchTables(const QString& text)
{
    // The set must name the tables that search() reads for the same text, because a live query
    // runs again only on writes to them. Without a text the search lists products alone; with one
    // it also matches aliases, codes, categories and families.
    if (text.trimmed().isEmpty())
        return {QStringLiteral("products")};
    return {QStringLiteral("products"), QStringLiteral("product_aliases"), QStringLiteral("product_codes"),
            QStringLiteral("categories"), QStringLiteral("families")};
}

std::vector<Product> ProductRepository::search(const QString& text, const std::optional<QString>& familyId)
{
    const QString trimmed = text.trimmed();
    // A text leads to ranked results, while an empty one gives the plain list by name, narrowed to
    // the family if there is one.
    if (!trimmed.isEmpty())
        return rankedMatches(trimmed, searchMatches(trimmed, familyId));
    if (familyId) {
        return db().select<ProductsTable>(
            QStringLiteral("SELECT * FROM products WHERE archived = 0 AND family_id = ? ORDER BY name"), {*familyId});
    }
    return db().select<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE archived = 0 ORDER BY name"));
}

namespace {

/**
 * The product ids of the searched text through the LIKE queries themselves (used inside transactions).
 * Both sides are compared without accents, as the index does.
 */
ProductSearchIndex::Matches searchBySql(SqlConnection& db, const QString& text, const std::optional<QString>& familyId)
{
    // The statements below call unaccented(), which SQLite does not know by itself; it has to be
    // defined on this connection before they are prepared.
    defineWithoutAccents(db);
    const QString s = withoutAccents(text);
    // An absent family is bound as NULL, and the test "?2 IS NULL OR ..." then lets products of
    // all families through with the same statement.
    const SqlValue family = familyId ? SqlValue(*familyId) : SqlValue(nullptr);
    const QString contains = QLatin1Char('%') + s + QLatin1Char('%');
    const QString prefix = s + QLatin1Char('%');
    ProductSearchIndex::Matches matches;
    // The code matches, exact or by prefix. The inner join leaves out a product without an active
    // code even if its internal code fits; the second query finds that one. This statement does
    // not mention ?1, but parameters are bound by position, so the first value still has to be
    // passed.
    db.query(QStringLiteral("SELECT p.id FROM products p JOIN product_codes c ON c.product_id = p.id AND c.active = 1"
                            " WHERE p.archived = 0 AND (?2 IS NULL OR p.family_id = ?2)"
                            " AND (unaccented(c.code) = ?3 COLLATE NOCASE OR unaccented(c.code) LIKE ?4"
                            " OR unaccented(p.internal_code) = ?3 COLLATE NOCASE"
                            " OR unaccented(p.internal_code) LIKE ?4) LIMIT 50"),
             {contains, family, s, prefix}, [&](const SqlRow& row) { matches.codePrefixIds.append(row.text(0)); });
    // The wide search through names, aliases, codes, category and family. The left joins keep
    // products that have no alias, code, category or family; inner joins would drop them even when
    // the name matches. A product can appear once for each joined row, and searchMatches() removes
    // the repeats.
    db.query(QStringLiteral("SELECT p.id FROM products p LEFT JOIN product_aliases a ON a.product_id = p.id"
                            " LEFT JOIN product_codes c ON c.product_id = p.id AND c.active = 1"
                            " LEFT JOIN categories cat ON cat.id = p.category_id"
                            " LEFT JOIN families fam ON fam.id = p.family_id"
                            " WHERE p.archived = 0 AND (?2 IS NULL OR p.family_id = ?2)"
                            " AND (unaccented(p.name) LIKE ?1 OR unaccented(p.short_name) LIKE ?1"
                            " OR unaccented(p.brand) LIKE ?1 OR unaccented(p.variant) LIKE ?1"
                            " OR unaccented(p.presentation_unit) LIKE ?1"
                            " OR unaccented(p.internal_code) = ?3 COLLATE NOCASE"
                            " OR unaccented(p.internal_code) LIKE ?1 OR unaccented(a.alias) LIKE ?1"
                            " OR unaccented(c.code) = ?3 COLLATE NOCASE OR unaccented(c.code) LIKE ?1"
                            " OR unaccented(cat.name) LIKE ?1 OR unaccented(fam.name) LIKE ?1) LIMIT 200"),
             {contains, family, s}, [&](const SqlRow& row) { matches.mainIds.append(row.text(0)); });
    return matches;
}

} // namespace

QStringList ProductRepository::searchMatches(const QString& text, const std::optional<QString>& familyId)
{
    std::optional<ProductSearchIndex::Matches> matches = _searchIndex->find(text, familyId);
    // The index may give no answer, which differs from an answer without matches: only the first
    // leads to the SQL search.
    if (!matches)
        matches = searchBySql(db(), text, familyId);
    // Code matches go first and keep that place when the repeats are removed. This order later
    // decides between products whose rank and name are equal.
    QStringList listed = matches->codePrefixIds;
    listed.append(matches->mainIds);
    listed.removeDuplicates();
    return listed;
}

std::vector<Product> ProductRepository::rankedMatches(const QString& text, const QStringList& matches)
{
    if (matches.isEmpty())
        return {};
    // Loading can return fewer products than ids, since archived ones are left out; the sizes
    // below therefore follow products and not matches.
    std::vector<Product> products = productsByIds(matches);
    QHash<QString, QStringList> lowerCodes;
    db().query(QStringLiteral("SELECT product_id, code FROM product_codes WHERE active = 1"
                              " AND product_id IN (SELECT value FROM json_each(?))"),
               {jsonIdList(matches)},
               [&](const SqlRow& row) { lowerCodes[row.text(0)].append(withoutAccents(row.text(1)).toLower()); });
    // The searched text gets the same treatment as the codes, names and short names it is compared
    // with; otherwise "Café" would not equal "cafe".
    const QString q = withoutAccents(text).toLower();
    std::vector<std::pair<int, QString>> keys;
    keys.reserve(products.size());
    // Each key pairs the rank with the lower-cased name, and pairs compare by the first part
    // first. A rank 0 match thus precedes any rank 1 match, and names decide only within one rank.
    for (const Product& product : products)
        keys.emplace_back(searchRank(product, lowerCodes.value(product.id), q), product.name.toLower());
    std::vector<std::size_t> order(products.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Positions are sorted and not the products, so a key stays at the index of its product and
    // each product is moved just once. The stable sort keeps the order of the matches for equal
    // keys.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<Product> ranked;
    ranked.reserve(products.size());
    for (std::size_t i : order)
        ranked.push_back(std::move(products[i]));
    return ranked;
}

std::vector<Product> ProductRepository::productsByIds(const QStringList& ids)
{
    // Archived products are never offered, whatever listed them.
    std::vector<Product> rows = db().select<ProductsTable>(
        QStringLiteral("SELECT * FROM products WHERE archived = 0 AND id IN (SELECT value FROM json_each(?))"),
        {jsonIdList(ids)});
    // The IN test returns rows in no promised order, so the order of the ids is restored from
    // their positions. The ids should be free of repeats: a later one would overwrite the position
    // of the first.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < ids.size(); ++i)
        position.insert(ids[i], i);
    std::sort(rows.begin(), rows.end(),
              [&](const Product& a, const Product& b) { return position.value(a.id) < position.value(b.id); });
    return rows;
}

std::vector<Product> ProductRepository::getMatching(const std::optional<QString>& categoryId,
                                                    const std::optional<QString>& familyId)
{
    const SqlValue category = categoryId ? SqlValue(*categoryId) : SqlValue(nullptr);
    const SqlValue family = familyId ? SqlValue(*familyId) : SqlValue(nullptr);
    // One statement serves all four combinations: a filter that is absent is bound as NULL and
    // lets each row pass.
    return db().select<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE archived = 0"
                                                     " AND (?1 IS NULL OR category_id = ?1)"
                                                     " AND (?2 IS NULL OR family_id = ?2) ORDER BY name"),
                                      {category, family});
}

std::vector<InventoryCatalogProduct> ProductRepository::getInventoryCatalog()
{
    SqlConnection& connection = db();
    std::vector<Product> products
        = connection.select<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE archived = 0 ORDER BY name"));
    // The active codes are read in one query and grouped by product, so the catalogue takes two
    // queries whatever its size. Codes of archived products are read as well but never looked up.
    QHash<QString, QStringList> codesById;
    connection.query(QStringLiteral("SELECT product_id, code FROM product_codes WHERE active = 1 ORDER BY rowid"), {},
                     [&](const SqlRow& row) { codesById[row.text(0)].append(row.text(1)); });
    std::vector<InventoryCatalogProduct> catalog;
    catalog.reserve(products.size());
    for (Product& product : products) {
        // The codes are fetched before the product is moved into the catalogue, because its id is
        // needed as the key.
        QStringList productCodes = codesById.value(product.id);
        catalog.push_back({std::move(product), std::move(productCodes)});
    }
    return catalog;
}

qint64 ProductRepository::totalCount()
{
    // Counts archived products too, unlike the lists above.
    return db().scalar(QStringLiteral("SELECT count(*) FROM products"))->toInteger();
}

void ProductRepository::warmUpSearch()
{
    // Lets the caller prepare the index ahead of the first search, so that search need not wait
    // for it.
    _searchIndex->warmUp();
}

// Archive and delete

void ProductRepository::writeArchive(const QString& productId, const std::optional<QString>& reason)
{
    db().transaction([&] {
        // The product is read again inside the transaction, so the pool check works on the present
        // row and not on a copy the caller has held for a while.
        if (const std::optional<Product> product = getById(productId))
            requireLeavesPoolWhole(*product);
        ProductsCompanion row;
        // Archiving also switches the product off, but the history gets one row, for the archived
        // flag.
        row.active = false;
        row.archived = true;
        row.updatedAt = _context.clock.now();
        db().update(ProductsTable(), row, QStringLiteral("id = ?"), {productId});
        recordProductChange(productId, QStringLiteral("archived"), flagText(false), flagText(true), reason);
    });
}

void ProductRepository::requireLeavesPoolWhole(const Product& product)
{
    // Refuses with the inventory repository's own text. Editing a product out of its family,
    // archiving it and merging it away all pass through here, so the three follow one rule.
    if (const std::optional<QString> refusal = _inventory.leavingPoolRefusal(product))
        throw EntryBoundError(*refusal);
}

void ProductRepository::archive(const Product& product, const std::optional<QString>& reason)
{
    writeArchive(product.id, reason);
}

void ProductRepository::archiveById(const QString& productId, const std::optional<QString>& reason)
{
    // An unknown id is ignored; without this test a history row would be written for a product
    // that does not exist.
    if (getById(productId))
        writeArchive(productId, reason);
}

void ProductRepository::unarchive(const Product& product)
{
    if (!product.archived)
        return;
    db().transaction([&] {
        ProductsCompanion row;
        // Only the archived flag is cleared. Since archiving also sets active to false, the
        // product comes back switched off unless setActive() has changed that.
        row.archived = false;
        row.updatedAt = _context.clock.now();
        db().update(ProductsTable(), row, QStringLiteral("id = ?"), {product.id});
        recordProductChange(product.id, QStringLiteral("archived"), flagText(true), flagText(false),
                            QStringLiteral("Restaurado desde archivados"));
    });
}

void ProductRepository::deleteProduct(const Product& product, const std::optional<QString>& reason)
{
    // Fixed table names, in the order the catalogue companions are removed.
    static const char* const companions[]
        = {"product_codes",          "product_aliases",        "product_stock",        "sale_modes",
           "watched_product_counts", "supplier_catalog_links", "client_product_prices"};
    SqlConnection& connection = db();
    connection.transaction([&] {
        // Checked inside the transaction, so the history that is tested and the rows that are
        // deleted belong to the same state of the database.
        if (ProductHistoryCheck(connection).hasHistory(product.id))
            throw ProductHasHistoryException();
        // Rows that point to the product go before the product itself, so none of them is left
        // naming a missing product. The table names can be joined into the statement because they
        // come only from the list above.
        for (const char* table : companions) {
            connection.execute(QStringLiteral("DELETE FROM ") + QLatin1StringView(table)
                                   + QStringLiteral(" WHERE product_id = ?"),
                               {product.id});
        }
        connection.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), {product.id});
        const std::optional<QString> storedName = product.name;
        // Written after the delete, with the name as the old value: once the row is gone, the
        // history is where the name can still be read.
        recordProductChange(product.id, QStringLiteral("deleted"), storedName, std::nullopt, reason);
    });
}

// Duplicate detection

std::vector<ProductSimilarityMatch>
ProductRepository::findSimilarProducts(const ProductSimilarityParts& proposal,
                                       const std::optional<QString>& excludeProductId, int limit, double threshold)
{
    const QString proposalText = productSimilarityText(proposal);
    // An empty proposal has nothing to compare, and a limit of zero or less asks for no results;
    // both end before the catalogue is read.
    if (proposalText.trimmed().isEmpty() || limit <= 0)
        return {};
    // The words reach SQLite only as bound patterns; the statement text comes from this fixed list.
    const QStringList words = productSimilarityPrefilterWords(proposalText);
    // The array is indexed by the number of words, so the prefilter must return two at most. No
    // word means that each live product is scored; one word binds ?2 and two bind ?2 and ?3.
    static const QString wordConditions[] = {
        QString(),
        QStringLiteral(" AND (name LIKE ?2 OR brand LIKE ?2)"),
        QStringLiteral(" AND (name LIKE ?2 OR brand LIKE ?2 OR name LIKE ?3 OR brand LIKE ?3)"),
    };
    // The excluded id always takes ?1, as NULL when there is none, so that the words start at ?2
    // as the conditions expect.
    SqlArgs args {excludeProductId ? SqlValue(*excludeProductId) : SqlValue(nullptr)};
    for (const QString& word : words)
        args.push_back(SqlValue(QLatin1Char('%') + word + QLatin1Char('%')));
    const std::vector<Product> candidates = db().select<ProductsTable>(
        QStringLiteral("SELECT * FROM products WHERE archived = 0 AND (?1 IS NULL OR id <> ?1)")
            + wordConditions[words.size()],
        args);

    std::vector<ProductSimilarityMatch> matches;
    for (const Product& candidate : candidates) {
        const double score
            = productSimilarityScore(proposalText,
                                     productSimilarityText({.name = candidate.name,
                                                            .brand = candidate.brand,
                                                            .variant = candidate.variant,
                                                            .presentationValue = candidate.presentationValue,
                                                            .presentationUnit = candidate.presentationUnit}));
        // The SQL filter only narrows the candidates; whether a product counts as similar is
        // decided by its score, and a score equal to the threshold is kept.
        if (score >= threshold)
            matches.push_back({candidate, score});
    }
    std::stable_sort(
        matches.begin(), matches.end(),
        [](const ProductSimilarityMatch& a, const ProductSimilarityMatch& b) { return a.score > b.score; });
    // Cut only after sorting, so the matches that are dropped are those with the lowest scores.
    if (matches.size() > std::size_t(limit))
        matches.resize(std::size_t(limit));
    return matches;
}

std::vector<Product> ProductRepository::archived()
{
    return db().select<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE archived = 1 ORDER BY name"));
}

// Prices

void ProductRepository::writeSalePrice(const Product& product, qint64 salePriceCents,
                                       const std::optional<QString>& reason, const QDateTime& at)
{
    // Opens no transaction of its own; applyMarginToProducts() calls it inside the one that covers
    // the whole batch. The same time goes on the product and on its history row.
    EntryBounds::requirePrice(salePriceCents);
    ProductsCompanion row;
    row.salePriceCents = salePriceCents;
    row.updatedAt = at;
    db().update(ProductsTable(), row, QStringLiteral("id = ?"), {product.id});
    recordProductChange(product.id, QStringLiteral("salePriceCents"), QString::number(product.salePriceCents),
                        QString::number(salePriceCents), reason, at);
}

void ProductRepository::updateCostPrice(const Product& named, qint64 costPriceCents,
                                        const std::optional<QString>& reason)
{
    // A cost sent for a product a merge retired is the cost of the product its goods went to.
    const Product product = MergeChain(db()).kept(named);
    // Compared with the product that was kept, not the one the caller named, and before the family
    // check, so resending the present cost is never refused.
    if (product.costPriceCents == costPriceCents)
        return;
    // Called for its refusal only: it throws when the family sets another cost, and the value it
    // returns is the one passed in.
    memberCostPrice(product, costPriceCents);
    EntryBounds::requirePrice(costPriceCents);
    db().transaction([&] {
        ProductsCompanion row;
        row.costPriceCents = costPriceCents;
        row.updatedAt = _context.clock.now();
        db().update(ProductsTable(), row, QStringLiteral("id = ?"), {product.id});
        recordProductChange(product.id, QStringLiteral("costPriceCents"), centsText(product.costPriceCents),
                            QString::number(costPriceCents), reason);
    });
}

void ProductRepository::updateInventoryPrices(const Product& product, qint64 salePriceCents,
                                              std::optional<qint64> costPriceCents)
{
    // A receipt from a catalogue older than a merge names the archived duplicate: its prices belong to the
    // product its goods went to, and a price it still carries unchanged is no new price for that product. A
    // chain that ends on no live product is refused: its prices would land on an archived row.
    const Product holder = MergeChain(db()).kept(product);
    if (holder.id != product.id) {
        // Say the duplicate has price 1000 and cost 700, the holder 1200 and 750, and the receipt
        // brings 1000 and 800. The price is the duplicate's unchanged one, so the holder's 1200 is
        // passed on; the cost is new, so 800 is. Only the holder's cost changes.
        updateInventoryPrices(holder, salePriceCents == product.salePriceCents ? holder.salePriceCents : salePriceCents,
                              costPriceCents == product.costPriceCents ? holder.costPriceCents : costPriceCents);
        return;
    }
    // Both family checks come before the first write, so a refused cost does not leave a new price
    // behind.
    salePriceCents = memberSalePrice(product, salePriceCents);
    costPriceCents = memberCostPrice(product, costPriceCents);
    const bool saleChanged = salePriceCents != product.salePriceCents;
    const bool costChanged = costPriceCents != product.costPriceCents;
    if (!saleChanged && !costChanged)
        return;
    requireAcceptedPrices({salePriceCents, costPriceCents});
    db().transaction([&] {
        ProductsCompanion row;
        row.salePriceCents = salePriceCents;
        row.costPriceCents = costPriceCents;
        row.updatedAt = _context.clock.now();
        db().update(ProductsTable(), row, QStringLiteral("id = ?"), {product.id});
        // The row is written once with both amounts, but each amount that changed gets its own
        // history row under the same reason.
        if (saleChanged) {
            recordProductChange(product.id, QStringLiteral("salePriceCents"), QString::number(product.salePriceCents),
                                QString::number(salePriceCents), inventoryPricesReason);
        }
        if (costChanged) {
            recordProductChange(product.id, QStringLiteral("costPriceCents"), centsText(product.costPriceCents),
                                centsText(costPriceCents), inventoryPricesReason);
        }
    });
}

qint64 ProductRepository::memberSalePrice(const Product& product, qint64 salePriceCents)
{
    // The price the product already has passes: the caller changes its cost only.
    if (salePriceCents == product.salePriceCents)
        return salePriceCents;
    const std::optional<Family> family = FamilySalePrices::priceSetter(db(), product.familyId);
    // A member may be given the family's own price, which brings it into line; any other new price
    // is refused with the family's name in the message.
    if (family && salePriceCents != *family->suggestedSalePriceCents)
        throw StateError(FamilySalePrices::setByFamilyMessage(family->name));
    return salePriceCents;
}

std::optional<qint64> ProductRepository::memberCostPrice(const Product& product, std::optional<qint64> costPriceCents)
{
    // The cost the product already has passes: the caller changes its price only.
    if (costPriceCents == product.costPriceCents)
        return costPriceCents;
    const std::optional<Family> family = FamilySalePrices::costSetter(db(), product.familyId);
    // Both sides may be absent, so clearing the cost of a member whose family sets one is refused
    // as well.
    if (family && costPriceCents != family->suggestedCostPriceCents)
        throw StateError(FamilySalePrices::costSetByFamilyMessage(family->name));
    return costPriceCents;
}

// Tells a screen beforehand whose family sets the cost. It asks the same costSetter() as
// memberCostPrice(), so the answer agrees with what a later write would refuse.
std::optional<QString> ProductRepository::costSetterName(const Product& product)
{
    // As for the price: a merged duplicate's cost is written to the product that holds its goods.
    const Product holder = _inventory.stockPlaceOf(product).holder;
    const std::optional<Family> family = FamilySalePrices::costSetter(db(), holder.familyId);
    return family ? std::optional<QString>(family->name) : std::nullopt;
}

// The counterpart for the sale price, with the same priceSetter() that memberSalePrice() asks.
std::optional<QString> ProductRepository::priceSetterName(const Product& product)
{
    // A merged duplicate's prices are written to the product that holds its goods: that one's family says.
    const Product holder = _inventory.stockPlaceOf(product).holder;
    const std::optional<Family> family = FamilySalePrices::priceSetter(db(), holder.familyId);
    return family ? std::optional<QString>(family->name) : std::nullopt;
}

FamilySalePrices ProductRepository::familySalePrices()
{
    return FamilySalePrices::load(db());
}

// Gives each product a sale price worked out from its cost and returns how many prices really
// changed. Skipped products do not stop the batch, but an exception does, and then no price of the
// batch is kept.
int ProductRepository::applyMarginToProducts(const std::function<double(qint64)>& marginForCost, PricingMethod method,
                                             const std::vector<Product>& products, const std::optional<QString>& reason,
                                             const AutoRoundingConfig& rounding)
{
    int changed = 0;
    // One time for the whole batch: the clock is read once, not twice per product.
    const QDateTime now = _context.clock.now();
    db().transaction([&] {
        AuditReasonBatch reasons(db());
        // Loaded once for the batch, so the loop does not query the families for each product.
        const FamilySalePrices familyPrices = FamilySalePrices::load(db());
        for (const Product& product : products) {
            // Below one cent is "no purchase price" to every screen; a mass update must not make it free.
            if (!product.costPriceCents || *product.costPriceCents < 1)
                continue;
            const double margin = marginForCost(*product.costPriceCents);
            // The margin depends on the cost and is therefore checked for each product. One
            // invalid margin throws and undoes the prices already written in this call.
            requireValidMarginPercent(method, margin);
            // A price beyond the largest amount (from a cost stored before amounts were bounded) is left
            // as it is, as the preview shows.
            const std::optional<qint64> price = familyPrices.marginPrice(product, margin, method, rounding);
            // A price that comes out the same is neither written nor counted, so running the same
            // update again with fresh products adds no history.
            if (!price || *price == product.salePriceCents)
                continue;
            // The default text names the margin used for this very product, since marginForCost
            // may give different ones within a batch.
            const QString text
                = reason.value_or(QStringLiteral("Actualización de precios: ") + pricingMethodLabel(method).toLower()
                                  + QLatin1Char(' ') + Money::formatPercent(margin));
            writeSalePrice(product, *price, text, now);
            ++changed;
        }
        // Called once the loop is through and still inside the transaction, so a throw in the loop
        // skips it and the history goes back together with the prices.
        reasons.write();
    });
    return changed;
}

// Sale modes

SaleMode ProductRepository::insertSaleMode(const NewSaleMode& mode)
{
    EntryBounds::requirePrice(mode.presetPriceCents);
    // A rule's quantities (a bag, a promotion, a step, a wholesale minimum) are those of a line: past the
    // largest one no ticket could ever reach them.
    for (const std::optional<double>& quantity : {mode.presetQuantity, mode.allowedIncrement}) {
        if (quantity)
            EntryBounds::requireQuantity(*quantity);
    }
    // A mode that sells a fraction of a piece would leave the product unsellable at the till.
    SaleModeQuantities quantities {.presetQuantity = mode.presetQuantity, .allowedIncrement = mode.allowedIncrement};
    // The unit rule may return adjusted quantities, and those are the ones checked and stored
    // below. If the product does not exist, the quantities stay as given.
    if (const std::optional<Product> product = getById(mode.productId))
        quantities = SaleModeUnitRule::requireFitted(product->unit, mode.modeType, quantities);
    // A rule of nothing or less sells nothing.
    EntryBounds::requireStored(StoredQuantity::RuleQuantity, quantities.presetQuantity);
    EntryBounds::requireStored(StoredQuantity::RuleQuantity, quantities.allowedIncrement);
    SaleModesCompanion row;
    row.id = newRowId();
    row.productId = mode.productId;
    row.modeType = mode.modeType;
    row.label = mode.label;
    row.presetQuantity = quantities.presetQuantity;
    row.presetPriceCents = mode.presetPriceCents;
    row.allowedIncrement = quantities.allowedIncrement;
    row.autoApply = mode.autoApply;
    row.sortOrder = qint64(mode.sortOrder);
    row.createdAt = _context.clock.now();
    db().insert(SaleModesTable(), row);
    // Read back by its new id, so the result also holds columns not set here, such as the active
    // flag.
    return *db().selectOne<SaleModesTable>(QStringLiteral("SELECT * FROM sale_modes WHERE id = ?"), {row.id.value()});
}

SaleMode ProductRepository::addSaleMode(const NewSaleMode& mode)
{
    // The mode and its history row are one unit. The label names the mode in the history, or its
    // type when it has no label, and deactivateSaleMode() uses the same text.
    return db().transaction([&] {
        SaleMode stored = insertSaleMode(mode);
        recordProductChange(mode.productId, QStringLiteral("saleMode"), std::nullopt,
                            mode.label.value_or(mode.modeType), QStringLiteral("Modo de venta agregado"));
        return stored;
    });
}

void ProductRepository::deactivateSaleMode(const SaleMode& mode)
{
    db().transaction([&] {
        // The row stays in the table and only leaves the lists, since saleModes() and
        // saleModesByProduct() read active rows.
        db().execute(QStringLiteral("UPDATE sale_modes SET active = 0 WHERE id = ?"), {mode.id});
        recordProductChange(mode.productId, QStringLiteral("saleMode"), mode.label.value_or(mode.modeType),
                            std::nullopt, QStringLiteral("Modo de venta desactivado"));
    });
}

void ProductRepository::requireModesFitUnit(const QString& productId, const QString& unit)
{
    // Only active modes are tested, so one that was switched off does not block a change of unit.
    // The first that does not fit is named in the message.
    for (const SaleMode& mode : saleModes(productId)) {
        if (!SaleModeUnitRule::fitted(unit, mode.modeType, {mode.presetQuantity, mode.allowedIncrement}))
            throw UnitChangeRefusal(
                SaleModeUnitRule::unitChangeMessage(SaleModeUnitRule::modeName(mode.label, mode.modeType)));
    }
}

std::vector<SaleMode> ProductRepository::saleModes(const QString& productId)
{
    return db().select<SaleModesTable>(QStringLiteral("SELECT * FROM sale_modes WHERE product_id = ? AND active = 1"
                                                      " ORDER BY sort_order, created_at, rowid"),
                                       {productId});
}

QHash<QString, std::vector<SaleMode>> ProductRepository::saleModesByProduct()
{
    // Reads the active modes of all products at once. Within a product the order is that of
    // saleModes(), so both give the same sequence; a product without modes has no entry.
    QHash<QString, std::vector<SaleMode>> modes;
    for (SaleMode& mode :
         db().select<SaleModesTable>(QStringLiteral("SELECT * FROM sale_modes WHERE active = 1"
                                                    " ORDER BY product_id, sort_order, created_at, rowid")))
        modes[mode.productId].push_back(std::move(mode));
    return modes;
}

// Writes no history and opens no transaction; both callers run it inside theirs, right before they
// add the new rule.
void ProductRepository::deactivateWholesaleRules(const QString& productId)
{
    db().execute(
        QStringLiteral("UPDATE sale_modes SET active = 0 WHERE product_id = ? AND mode_type = ? AND active = 1"),
        {productId, wholesaleThreshold});
}

void ProductRepository::replaceWholesaleThresholdRule(const QString& productId, std::optional<double> minimumQuantity,
                                                      std::optional<qint64> wholesalePriceCents)
{
    // One transaction: a failed insert keeps the old rule instead of leaving the product without one.
    db().transaction([&] {
        deactivateWholesaleRules(productId);
        // This return leaves the lambda only, so the transaction still commits: without a usable
        // minimum or price the call just removes the rule. The negated comparison also catches
        // NaN, which is not above zero.
        if (!minimumQuantity || !(*minimumQuantity > 0) || !wholesalePriceCents || *wholesalePriceCents <= 0)
            return;
        // Runs inside the transaction opened above. The sort order places the rule after modes
        // with a lower number, as saleModes() sorts by it.
        addSaleMode({.productId = productId,
                     .modeType = wholesaleThreshold,
                     .label = QStringLiteral("Precio de mayoreo"),
                     .presetQuantity = minimumQuantity,
                     .presetPriceCents = wholesalePriceCents,
                     .autoApply = true,
                     .sortOrder = 90});
    });
}

int ProductRepository::applyWholesaleThresholdRule(const std::vector<Product>& products, double minimumQuantity)
{
    int applied = 0;
    db().transaction([&] {
        for (const Product& product : products) {
            // Tested before the old rules are switched off, so a product without a wholesale price
            // keeps the rules it has and is not counted.
            if (!product.wholesalePriceCents || *product.wholesalePriceCents <= 0)
                continue;
            deactivateWholesaleRules(product.id);
            // The minimum is the same for all products, while the price is each product's own.
            // insertSaleMode() refuses a minimum of zero or less, and that undoes the whole batch.
            insertSaleMode({.productId = product.id,
                            .modeType = wholesaleThreshold,
                            .label = QStringLiteral("Mayoreo por kg"),
                            .presetQuantity = minimumQuantity,
                            .presetPriceCents = product.wholesalePriceCents,
                            .sortOrder = 90});
            // insertSaleMode() leaves the history to its caller, so the bulk rule can record the
            // minimum and its own reason here, where addSaleMode() would record the label.
            recordProductChange(product.id, QStringLiteral("saleMode"), std::nullopt,
                                QStringLiteral("Mayoreo desde ") + decimalText(minimumQuantity),
                                QStringLiteral("Regla masiva de mayoreo frutas y verduras"));
            ++applied;
        }
    });
    return applied;
}

} // namespace korvel

namespace korvel {

namespace {

const QString pendingReview = QStringLiteral("pending_review");
const QString confirmedReview = QStringLiteral("confirmed");

QString codeKey(const QString& code)
{
    // Reduces a code to the form in which moveCodesForMerge() compares the two products' codes,
    // without outer spaces or case.
    return code.trimmed().toLower();
}

} // namespace

std::vector<Product> ProductRepository::watchPendingReview()
{
    // Oldest first, with rowid settling equal times, so the products wait for review in the order
    // they were added.
    return db().select<ProductsTable>(
        QStringLiteral("SELECT * FROM products WHERE review_status = ? AND archived = 0 ORDER BY created_at, rowid"),
        {pendingReview});
}

QSet<QString> ProductRepository::watchPendingReviewTables()
{
    // Must name the tables that watchPendingReview() reads, so that a live list follows their
    // changes.
    return {QStringLiteral("products")};
}

void ProductRepository::setReviewStatus(const Product& product)
{
    // Despite its general name the method takes no status: it only confirms, and a product already
    // confirmed is left untouched.
    if (product.reviewStatus == confirmedReview)
        return;
    // The status and its history row are kept together: a failure leaves neither.
    db().transaction([&] {
        ProductsCompanion row;
        row.reviewStatus = confirmedReview;
        row.updatedAt = _context.clock.now();
        db().update(ProductsTable(), row, QStringLiteral("id = ?"), {product.id});
        recordProductChange(product.id, QStringLiteral("reviewStatus"), product.reviewStatus, confirmedReview,
                            QStringLiteral("Revisión de artículo"));
    });
}

void ProductRepository::confirmAllPendingReviews()
{
    // The list is read in full before the first update, so the rows that leave it during the loop
    // do not disturb the iteration.
    for (const Product& product : watchPendingReview()) {
        ProductsCompanion row;
        row.reviewStatus = confirmedReview;
        row.updatedAt = _context.clock.now();
        db().update(ProductsTable(), row, QStringLiteral("id = ?"), {product.id});
    }
}

void ProductRepository::mergeProductIntoExisting(const Product& duplicate, const Product& target)
{
    // With one product on both sides, moveCodesForMerge() would find each code already on the
    // target and delete them all.
    if (duplicate.id == target.id)
        throw ArgumentError(QStringLiteral("El producto origen y destino deben ser distintos"));
    db().transaction([&] {
        // The refusals come before the moves, and all of it shares one transaction: a code
        // conflict found halfway also undoes the codes already moved.
        if (const std::optional<QString> refusal = MergeChain(db()).mergeRefusal(duplicate, target))
            throw StateError(*refusal);
        requireLeavesPoolWhole(duplicate);
        moveCodesForMerge(duplicate, target);
        moveStockForMerge(duplicate, target);
        ProductsCompanion row;
        // Confirmed as well as archived, so the duplicate does not turn up in the review list
        // again if it is ever unarchived.
        row.reviewStatus = confirmedReview;
        row.active = false;
        row.archived = true;
        row.updatedAt = _context.clock.now();
        db().update(ProductsTable(), row, QStringLiteral("id = ?"), {duplicate.id});
        // The kept product is named on the row: goods of the duplicate's old sales come back to it.
        _auditLog.recordByActing(
            duplicate.id, productEntity,
            {.fieldName = QStringLiteral("archived"),
             .oldValue = flagText(false),
             .newValue = flagText(true),
             .reason = InventoryRepository::mergedArchiveReasonPrefix() + ProductDisplayName::displayName(target),
             .relatedProductId = target.id});
    });
}

void ProductRepository::moveCodesForMerge(const Product& duplicate, const Product& target)
{
    const QString activeCodes
        = QStringLiteral("SELECT * FROM product_codes WHERE product_id = ? AND active = 1 ORDER BY id");
    // Holds the codes the target has so far and grows with each one moved, so two rows of the
    // duplicate with the same code leave only one on the target.
    QSet<QString> targetKeys;
    bool targetHasMain = false;
    for (const ProductCode& code : db().select<ProductCodesTable>(activeCodes, {target.id})) {
        targetKeys.insert(codeKey(code.code));
        targetHasMain = targetHasMain || code.codeType == QStringLiteral("upc_primary");
    }
    const QString from = QStringLiteral("Código transferido desde ") + ProductDisplayName::displayName(duplicate);
    for (const ProductCode& code : db().select<ProductCodesTable>(activeCodes, {duplicate.id})) {
        const QString key = codeKey(code.code);
        if (targetKeys.contains(key)) {
            // The target already answers to this code, so the duplicate's row is dropped without a
            // history entry.
            db().execute(QStringLiteral("DELETE FROM product_codes WHERE id = ?"), {code.id});
            continue;
        }
        // Both merging products are left out of the test; only a third, live product with the same
        // code stops the merge.
        if (db().scalar(QStringLiteral("SELECT 1 FROM product_codes c JOIN products p ON p.id = c.product_id "
                                       "WHERE c.code = ? COLLATE NOCASE AND c.active = 1 AND c.product_id <> ? "
                                       "AND c.product_id <> ? AND p.archived = 0 LIMIT 1"),
                        {code.code, duplicate.id, target.id}))
            throw ProductCodeConflict();
        const bool main = code.codeType == QStringLiteral("upc_primary");
        ProductCodesCompanion row;
        row.productId = target.id;
        // The target keeps its own primary code. If it has A as primary and the duplicate has B, B
        // arrives as upc_previous; if the target has none, B stays primary, and a further primary
        // code of the duplicate becomes upc_previous.
        row.codeType = main && targetHasMain ? QStringLiteral("upc_previous") : code.codeType;
        // The row itself changes owner and gets a new time, so the transferred codes count as the
        // target's newest.
        row.createdAt = _context.clock.now();
        db().update(ProductCodesTable(), row, QStringLiteral("id = ?"), {code.id});
        targetKeys.insert(key);
        targetHasMain = targetHasMain || main;
        recordProductChange(target.id, QStringLiteral("code"), std::nullopt, code.code, from);
    }
}

void ProductRepository::moveStockForMerge(const Product& duplicate, const Product& target)
{
    // The inventory repository moves the stock and receives a reason for each side: the outgoing
    // one names the target, the incoming one the duplicate. The target's id goes with the outgoing
    // side, so that movement can be followed by id and not just by its text.
    _inventory.transferOwnStock(
        {.fromProductId = duplicate.id,
         .toProductId = target.id,
         .outReason = QStringLiteral("Existencia transferida a ") + ProductDisplayName::displayName(target),
         .inReason = QStringLiteral("Unión de producto duplicado (") + duplicate.name + QStringLiteral(")"),
         .outRelatedProductId = target.id});
}

} // namespace korvel
