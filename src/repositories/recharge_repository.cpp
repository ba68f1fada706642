/*
 * Sells phone top-ups as ticket lines and keeps the list of amounts on offer. A sale ensures the
 * catalog products exist, adds a line for the credit and, where there is one, a line for the
 * commission, then lowers the stock of the credit product, which stands for the prepaid balance.
 * The products are created outside the sale's transaction, the lines and the stock move inside it.
 * The amounts have their own create, update and read methods.
 */
#include "repositories/recharge_repository.h"

#include "core/sales/recharge_math.h"
#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "repositories/category_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/ticket_repository.h"

namespace korvel {

namespace {

const QString topUpCategoryName = QStringLiteral("Recargas");
const QString selectAmounts = QStringLiteral("SELECT * FROM recharge_amounts ");
const QString amountOrder = QStringLiteral(" ORDER BY sort_order, created_at, rowid");

/** Top-up lines carry a fixed price: the plus and minus keys leave them alone. */
SaleModeLineOptions topUpLineOptions()
{
    SaleModeLineOptions options;
    options.quantityStep = 0.0;
    return options;
}

void requireNotNegative(qint64 commissionCents, qint64 dealerRebateCents)
{
    if (commissionCents < 0 || dealerRebateCents < 0)
        throw ArgumentError(QStringLiteral("La comisión y la rebaja no pueden ser negativas."));
}

} // namespace

RechargeRepository::RechargeRepository(const RepositoryContext& context, CategoryRepository& categories,
                                       ProductRepository& products, TicketRepository& tickets,
                                       InventoryRepository& inventory)
    : _context(context)
    , _categories(categories)
    , _products(products)
    , _tickets(tickets)
    , _inventory(inventory)
{ }

SqlConnection& RechargeRepository::db()
{
    return _context.database.connection();
}

// The product is looked up by this code, while the other fields are used only when it has to be
// created. Its unit is pesos because its stock is the prepaid balance in pesos.
RechargeRepository::TopUpProduct RechargeRepository::creditProduct()
{
    return {RechargeMath::creditProductCode(), QStringLiteral("Saldo de recargas"), QStringLiteral("pesos"),
            QStringLiteral("recharge")};
}

RechargeRepository::TopUpProduct RechargeRepository::commissionProduct()
{
    return {RechargeMath::commissionProductCode(), QStringLiteral("Comisión de recarga"), QStringLiteral("servicio"),
            QStringLiteral("service")};
}

RechargeSaleLines RechargeRepository::sell(const QString& ticketId, const RechargeAmount& amount,
                                           const QString& deviceId, const QString& userId)
{
    // The products are made (and kept) first: on a new database the credit is still 0, the first sale is
    // refused, and the owner then needs the credit product to load the prepaid balance into.
    const Product credit = _findOrCreateProduct(creditProduct());
    // An amount without commission neither looks up nor creates the commission product, and the
    // sale then has a single line.
    const std::optional<Product> commission
        = amount.commissionCents > 0 ? std::optional(_findOrCreateProduct(commissionProduct())) : std::nullopt;

    // The lines and the credit move are one transaction: a refused decrease leaves no line of a top-up
    // that was not booked.
    return db().transaction([&] {
        // The top-up value is passed as the unit price with a quantity of 1, so a top-up of 5000
        // cents is one line of 5000 and not 50 units of one peso.
        RechargeSaleLines lines {
            _tickets.addSaleModeLine(ticketId, credit, amount.amountCents, 1.0, topUpLineOptions()), std::nullopt};
        if (commission) {
            lines.commission
                = _tickets.addSaleModeLine(ticketId, *commission, amount.commissionCents, 1.0, topUpLineOptions());
        }
        StockMoveOptions move;
        move.deviceId = deviceId;
        move.userId = userId;
        // The impact is negated because the sale takes balance away. A refusal here throws out of
        // the transaction, which also removes the lines added above.
        _inventory.adjustProductStock(credit.id, RechargeMath::saleReason(amount.amountCents),
                                      -RechargeMath::balanceImpactPesos(amount), move);
        return lines;
    });
}

Product RechargeRepository::_findOrCreateProduct(const TopUpProduct& product)
{
    // A product found by code is returned as it is; a changed name, price or category is not
    // reset.
    if (std::optional<Product> found = _products.findByCode(product.code))
        return *found;
    NewProduct input;
    input.codes = {{product.code, QStringLiteral("internal")}};
    input.name = product.name;
    // This is only the catalog price. The sale passes its own price for each line, so it does not
    // depend on this value.
    input.salePriceCents = 100;
    input.unit = product.unit;
    input.itemType = product.itemType;
    input.categoryId = _topUpCategoryId();
    return _products.create(input);
}

QString RechargeRepository::_topUpCategoryId()
{
    // The match ignores ASCII case, so an existing category "recargas" is reused. If several
    // match, the oldest is taken, which gives the same answer on each call.
    const std::optional<Category> existing = db().selectOne<CategoriesTable>(
        QStringLiteral("SELECT * FROM categories WHERE name = ? COLLATE NOCASE ORDER BY created_at, rowid LIMIT 1"),
        {topUpCategoryName});
    return existing ? existing->id : _categories.create(topUpCategoryName).id;
}

RechargeAmount RechargeRepository::createAmount(qint64 amountCents, qint64 commissionCents, qint64 dealerRebateCents)
{
    if (amountCents <= 0)
        throw ArgumentError(QStringLiteral("El valor de la recarga debe ser mayor que cero."));
    requireNotNegative(commissionCents, dealerRebateCents);
    // The sign checks above cover the lower end; this one applies the shared upper limit to all
    // three values before anything is written.
    for (const qint64 cents : {amountCents, commissionCents, dealerRebateCents})
        EntryBounds::requireAmount(cents);
    const QString id = newRowId();
    db().transaction([&] {
        RechargeAmountsCompanion row = RechargeAmountsCompanion::insert(id, amountCents);
        row.commissionCents = commissionCents;
        row.dealerRebateCents = dealerRebateCents;
        // The current row count places the new amount after the existing ones: with three rows
        // numbered 0 to 2 it gets 3. Inactive amounts count as well. Counting and inserting share
        // one transaction, so no other write falls between them.
        row.sortOrder = db().scalar(QStringLiteral("SELECT COUNT(*) FROM recharge_amounts"))->toInteger();
        row.createdAt = _context.clock.now();
        db().insert(RechargeAmountsTable(), row);
    });
    return *db().selectOne<RechargeAmountsTable>(selectAmounts + QStringLiteral("WHERE id = ?"), {id});
}

// Only the commission and the rebate change. The face value stays as created, and just the id of
// the object passed in is used.
void RechargeRepository::updateAmount(const RechargeAmount& amount, qint64 commissionCents, qint64 dealerRebateCents)
{
    requireNotNegative(commissionCents, dealerRebateCents);
    for (const qint64 cents : {commissionCents, dealerRebateCents})
        EntryBounds::requireAmount(cents);
    RechargeAmountsCompanion change;
    change.commissionCents = commissionCents;
    change.dealerRebateCents = dealerRebateCents;
    db().update(RechargeAmountsTable(), change, QStringLiteral("id = ?"), {amount.id});
}

// Switching an amount off keeps its row: it drops out of watchActiveAmounts() but remains in
// watchAmounts(), from where it can be switched on again.
void RechargeRepository::setActive(const RechargeAmount& amount, bool active)
{
    RechargeAmountsCompanion change;
    change.active = active;
    db().update(RechargeAmountsTable(), change, QStringLiteral("id = ?"), {amount.id});
}

std::vector<RechargeAmount> RechargeRepository::watchAmounts()
{
    return db().select<RechargeAmountsTable>(selectAmounts + amountOrder);
}

std::vector<RechargeAmount> RechargeRepository::watchActiveAmounts()
{
    // The fragments are joined as plain text, so the spaces at the end of the SELECT and the start
    // of the ORDER BY are needed to keep the SQL valid.
    return db().select<RechargeAmountsTable>(selectAmounts + QStringLiteral("WHERE active = 1") + amountOrder);
}

QSet<QString> RechargeRepository::watchedTables()
{
    return {QStringLiteral("recharge_amounts")};
}

} // namespace korvel
