/*
 * Keeps product families and their member products consistent in the database, with an audit row
 * beside the changes. An update flows in a fixed order inside one transaction: the medicine check,
 * the family row, the members' stock, the members' modes, the suggested prices and finally the
 * history of the family's own fields. The helpers compare the new input with the family as the
 * caller read it, because the stored row is already overwritten when they run. Stock moves are
 * left to the inventory repository, and the rule for which modes impose prices comes from
 * FamilySalePrices.
 */
#include "repositories/family_repository.h"

#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "repositories/audit_log_repository.h"
#include "repositories/family_sale_prices.h"
#include "repositories/inventory_repository.h"

namespace korvel {

namespace {

/**
 * Refuses a suggested price or cost below zero or beyond the largest amount that may be entered: members
 * take them, and a product joining the family later too.
 */
void requireAcceptedPrices(const FamilyInput& input)
{
    EntryBounds::requirePrice(input.suggestedSalePriceCents);
    EntryBounds::requirePrice(input.suggestedCostPriceCents);
}

// Written as the entity type of each audit row that record() adds, so a family's history is found
// under this text.
const QString familyEntity = QStringLiteral("family");
const QString sharedMode = QStringLiteral("shared");

// An unset amount stays absent instead of becoming "0", so the history can tell a family without a
// suggested price from one whose price is zero.
std::optional<QString> centsText(const std::optional<qint64>& cents)
{
    if (!cents)
        return std::nullopt;
    return QString::number(*cents);
}

} // namespace

FamilyRepository::FamilyRepository(const RepositoryContext& context, AuditLogRepository& auditLog,
                                   InventoryRepository& inventory)
    : _context(context)
    , _auditLog(auditLog)
    , _inventory(inventory)
{ }

SqlConnection& FamilyRepository::db()
{
    return _context.database.connection();
}

// Families with the same name fall back to rowid, which keeps their order stable between reads.
std::vector<Family> FamilyRepository::getAll()
{
    return db().select<FamiliesTable>(QStringLiteral("SELECT * FROM families WHERE archived = 0 ORDER BY name, rowid"));
}

std::optional<Family> FamilyRepository::getById(const QString& familyId)
{
    return db().selectOne<FamiliesTable>(QStringLiteral("SELECT * FROM families WHERE id = ?"), {familyId});
}

QSet<QString> FamilyRepository::tables()
{
    return {QStringLiteral("families")};
}

// Creation and deletion pass no field and tell their story through the reason; a field change
// passes the field with its old and new value. Callers run this inside their own transaction, so a
// history row stands or falls with the change it describes.
void FamilyRepository::record(const QString& familyId, const std::optional<QString>& field,
                              const std::optional<QString>& oldValue, const std::optional<QString>& newValue,
                              const std::optional<QString>& reason)
{
    _auditLog.recordByActing(familyId, familyEntity,
                             {.fieldName = field, .oldValue = oldValue, .newValue = newValue, .reason = reason});
}

// Does nothing when the family already has a pool, so it can run on every save. That also keeps
// the quantity of a family that left "shared" and comes back: its old row is found and left as it
// is.
void FamilyRepository::ensureStockPool(const QString& familyId)
{
    if (db().scalar(QStringLiteral("SELECT 1 FROM family_stock WHERE family_id = ?"), {familyId}))
        return;
    FamilyStockCompanion pool = FamilyStockCompanion::insert(newRowId(), familyId);
    pool.updatedAt = _context.clock.now();
    db().insert(FamilyStockTable(), pool);
}

Family FamilyRepository::create(const FamilyInput& input)
{
    // Checked before the transaction opens, so a refused amount leaves neither a family nor a
    // history row.
    requireAcceptedPrices(input);
    const QString id = newRowId();
    FamiliesCompanion row = FamiliesCompanion::insert(id, input.name);
    row.categoryId = input.categoryId;
    row.inventoryMode = input.inventoryMode;
    row.suggestedSalePriceCents = input.suggestedSalePriceCents;
    row.suggestedCostPriceCents = input.suggestedCostPriceCents;
    row.suggestedMarginBps = input.suggestedMarginBps;
    row.createdAt = _context.clock.now();
    row.updatedAt = _context.clock.now();
    db().transaction([&] {
        db().insert(FamiliesTable(), row);
        // Other modes get no pool here; update() adds one if the family moves to "shared" later.
        if (input.inventoryMode == sharedMode)
            ensureStockPool(id);
        record(id, std::nullopt, std::nullopt, input.name, QStringLiteral("Familia creada"));
    });
    // Reads the row back after the commit, so the caller receives what the table holds, including
    // columns not set above. The dereference relies on the insert having succeeded; a failure
    // would have thrown before this point.
    return *getById(id);
}

// The caller's copy of the family is the baseline for every comparison below: a stale copy would
// make changes look larger or smaller than they are in the history and in the prices pushed to
// members.
void FamilyRepository::update(const Family& family, const FamilyInput& input)
{
    requireAcceptedPrices(input);
    db().transaction([&] {
        // Asked only on entering "shared", and before the first write. The query does not filter
        // on archived, so an archived medicine blocks the change too.
        if (input.inventoryMode == sharedMode && family.inventoryMode != sharedMode
            && db().scalar(QStringLiteral("SELECT 1 FROM products p JOIN medicine_products m ON m.product_id = p.id "
                                          "WHERE p.family_id = ? LIMIT 1"),
                           {family.id}))
            throw StateError(QStringLiteral("Un medicamento no puede usar inventario familiar compartido."));

        FamiliesCompanion row;
        row.name = input.name;
        row.categoryId = input.categoryId;
        row.inventoryMode = input.inventoryMode;
        row.suggestedSalePriceCents = input.suggestedSalePriceCents;
        row.suggestedCostPriceCents = input.suggestedCostPriceCents;
        row.suggestedMarginBps = input.suggestedMarginBps;
        row.updatedAt = _context.clock.now();
        db().update(FamiliesTable(), row, QStringLiteral("id = ?"), {family.id});

        // Members that joined before their mode followed the family's are brought in line on every save,
        // with their own stock moved into the shared stock they now sell from.
        if (input.inventoryMode == sharedMode) {
            // The pool row has to exist before any member's stock is moved into it.
            ensureStockPool(family.id);
            poolMemberStock(family, input.name);
        }
        // Has to come after poolMemberStock(), which finds the members to move by their old mode.
        // If the modes were synchronised first, that search would come back empty and the members'
        // own stock would stay behind.
        if (input.inventoryMode != family.inventoryMode)
            syncMemberModes(family, input.inventoryMode);
        // Reaches members whose mode differs although the family's did not change. After a
        // synchronisation it matches nothing, and members already in line keep their updated_at.
        db().execute(QStringLiteral("UPDATE products SET inventory_mode = ?, updated_at = ?"
                                    " WHERE family_id = ? AND inventory_mode <> ?"),
                     {input.inventoryMode, _context.clock.now(), family.id, input.inventoryMode});
        pushSuggestedPrices(family, input);
        recordChangedFields(family, input);
    });
}

// Writes one history row on the family for the whole change, not one per member.
void FamilyRepository::syncMemberModes(const Family& family, const QString& newMode)
{
    db().execute(QStringLiteral("UPDATE products SET inventory_mode = ?, updated_at = ? WHERE family_id = ?"),
                 {newMode, _context.clock.now(), family.id});
    record(family.id, QStringLiteral("inventoryMode"), family.inventoryMode, newMode,
           QStringLiteral("Modo sincronizado hacia ") + newMode + QStringLiteral(" en todos los integrantes"));
}

void FamilyRepository::poolMemberStock(const Family& family, const QString& familyName)
{
    // Modes first: a member sells from the shared stock only once its own mode says so.
    QStringList joining;
    // The ids are collected before the modes change, since afterwards no member would match this
    // condition.
    db().query(
        QStringLiteral("SELECT id FROM products WHERE family_id = ? AND inventory_mode <> ? ORDER BY name, rowid"),
        {family.id, sharedMode}, [&](const SqlRow& row) { joining.append(row.text(0)); });
    if (joining.isEmpty())
        return;
    db().execute(QStringLiteral("UPDATE products SET inventory_mode = ?, updated_at = ? WHERE family_id = ?"),
                 {sharedMode, _context.clock.now(), family.id});
    for (const QString& productId : std::as_const(joining)) {
        // Each product is read again so that poolOwnStock() receives it with the "shared" mode
        // just written, not with the mode it had before.
        _inventory.poolOwnStock(
            *db().selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId}),
            familyName);
    }
}

// Changes nothing, so it can be asked before update(). With two members holding 3 and 5 of their
// own, moving from "individual" to "shared" gives 8; leaving "shared" gives what the shared stock
// holds; "individual" to "detailed" gives 0. SQLite's total() yields 0.0 over no rows, where sum()
// would yield NULL.
double FamilyRepository::stockMovedByModeChange(const Family& family, const QString& newMode)
{
    if (newMode == sharedMode) {
        return db()
            .scalar(
                QStringLiteral("SELECT total(s.quantity) FROM product_stock s JOIN products p ON p.id = s.product_id"
                               " WHERE p.family_id = ? AND p.inventory_mode <> ?"),
                {family.id, sharedMode})
            ->toReal();
    }
    if (family.inventoryMode != sharedMode)
        return 0.0;
    return _inventory.watchSharedFamilyBag(family.id);
}

// Entering "shared" from "individual" with an unchanged price of 1500 still writes 1500 to every
// member that differs, because startsSetting is true. Moving between "shared" and "detailed" does
// not count as entering, so only changed amounts are pushed. Clearing a suggested price pushes
// nothing: members keep the amount they have.
void FamilyRepository::pushSuggestedPrices(const Family& family, const FamilyInput& input)
{
    if (!FamilySalePrices::imposesPrices(input.inventoryMode))
        return;
    // From the moment a family sets a price (it enters such a mode, or the price changes) every member
    // holds it; a member that kept its own would sell at one price while its form names the family's.
    const bool startsSetting = !FamilySalePrices::imposesPrices(family.inventoryMode);
    const QString reason = QStringLiteral("Precio familiar propagado hacia todos los integrantes (")
        + input.inventoryMode + QStringLiteral(")");
    // Comparing optionals makes going from no price to a price, or back, count as a change.
    const bool saleChanged = input.suggestedSalePriceCents != family.suggestedSalePriceCents;
    const bool pushesSale = input.suggestedSalePriceCents && (startsSetting || saleChanged);
    if (pushesSale)
        setMembersPrice(family.id, MemberPrice::Sale, *input.suggestedSalePriceCents, reason);
    // A pushed sale price takes the cost along even when the cost did not change, so members that
    // had drifted from the family's cost are brought back at the same time.
    if (input.suggestedCostPriceCents
        && (pushesSale || startsSetting || input.suggestedCostPriceCents != family.suggestedCostPriceCents))
        setMembersPrice(family.id, MemberPrice::Cost, *input.suggestedCostPriceCents, reason);
    // Entering a mode with the same price adds no row here, as the family's own price has not
    // moved.
    if (pushesSale && saleChanged)
        record(family.id, QStringLiteral("salePriceCents"), centsText(family.suggestedSalePriceCents),
               centsText(input.suggestedSalePriceCents), reason);
}

void FamilyRepository::setMembersPrice(const QString& familyId, MemberPrice price, qint64 cents, const QString& reason)
{
    // The column comes from this fixed pair, never from outside.
    const bool sale = price == MemberPrice::Sale;
    const QString column = sale ? QStringLiteral("sale_price_cents") : QStringLiteral("cost_price_cents");
    const QString field = sale ? QStringLiteral("salePriceCents") : QStringLiteral("costPriceCents");
    std::vector<std::pair<QString, std::optional<QString>>> changed;
    // IS NOT treats NULL as an ordinary value, so a member with no cost yet is selected too; with
    // <> the comparison would be NULL and that member would be skipped. Members already at the
    // amount are left out and get no history row.
    db().query(QStringLiteral("SELECT id, ") + column + QStringLiteral(" FROM products WHERE family_id = ? AND ")
                   + column + QStringLiteral(" IS NOT ? ORDER BY name, rowid"),
               {familyId, cents}, [&](const SqlRow& row) {
                   // The old value is kept here because the update below overwrites it; a NULL
                   // stays absent in the history.
                   changed.emplace_back(row.text(0),
                                        row.isNull(1) ? std::nullopt : std::optional(QString::number(row.integer(1))));
               });
    const QDateTime now = _context.clock.now();
    for (const auto& [productId, before] : changed) {
        db().execute(QStringLiteral("UPDATE products SET ") + column
                         + QStringLiteral(" = ?, updated_at = ? WHERE id = ?"),
                     {cents, now, productId});
        // Each member's own history says where its new price came from.
        _auditLog.recordByActing(
            productId, QStringLiteral("product"),
            {.fieldName = field, .oldValue = before, .newValue = QString::number(cents), .reason = reason});
    }
}

// Compares with the caller's copy and gives no reason, since these are direct edits. In an
// imposing mode a changed sale price therefore leaves two rows on the family: this one, and the
// "salePriceCents" row that explains the push to members.
void FamilyRepository::recordChangedFields(const Family& family, const FamilyInput& input)
{
    if (input.name != family.name)
        record(family.id, QStringLiteral("name"), family.name, input.name, std::nullopt);
    if (input.suggestedSalePriceCents != family.suggestedSalePriceCents)
        record(family.id, QStringLiteral("suggestedSalePriceCents"), centsText(family.suggestedSalePriceCents),
               centsText(input.suggestedSalePriceCents), std::nullopt);
    if (input.suggestedCostPriceCents != family.suggestedCostPriceCents)
        record(family.id, QStringLiteral("suggestedCostPriceCents"), centsText(family.suggestedCostPriceCents),
               centsText(input.suggestedCostPriceCents), std::nullopt);
}

void FamilyRepository::deleteFamily(const QString& familyId)
{
    // Archived products count as well, since they still name the family.
    const qint64 members
        = db().scalar(QStringLiteral("SELECT count(*) FROM products WHERE family_id = ?"), {familyId})->toInteger();
    if (members > 0)
        throw StateError(QStringLiteral("No se puede eliminar la familia porque aún tiene ") + QString::number(members)
                         + QStringLiteral(" productos asociados."));
    db().transaction([&] {
        // The pool goes before the family it refers to, so no step leaves a pool without its
        // family.
        db().execute(QStringLiteral("DELETE FROM family_stock WHERE family_id = ?"), {familyId});
        db().execute(QStringLiteral("DELETE FROM families WHERE id = ?"), {familyId});
        // Written under the id of the deleted family, so its history outlives the row.
        record(familyId, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Familia eliminada definitivamente"));
    });
}

} // namespace korvel
