/*
 * Keeps a device's open tickets and their lines. Adding a product or changing a quantity runs in
 * one transaction: check the stock, write the line, _touch the ticket, let _applyAutomaticPricing
 * reprice the line where that applies, and check the ticket's total last, so that a throw at any
 * step undoes the whole change. A line's note decides who owns its price: no note or an automatic
 * one leaves it to the pricing rules, any other note fixes it. Products are resolved through
 * MergeChain first, so a merged duplicate sells as the product that was kept.
 */
#include "repositories/ticket_repository.h"

#include "core/catalog/product_display.h"
#include "core/sales/promotion_math.h"
#include "core/sales/recharge_math.h"
#include "core/sales/sale_mode_math.h"
#include "core/sales/ticket_item_subtotal.h"
#include "core/sales/wholesale_threshold_math.h"
#include "core/utils/row_id.h"
#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "korvel_register_shared/money.h"
#include "repositories/audit_log_repository.h"
#include "repositories/business_profile_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/merge_chain.h"

#include <cmath>

namespace korvel {

namespace {

// Both texts are stored in ticket lines and matched again by isAutomaticallyPriced. If one is
// changed, lines already stored with the old text count as priced by hand and are no longer
// repriced.
const QString wholesaleNote = QStringLiteral("Ahorro por mayoreo");
const QString promotionNotePrefix = QStringLiteral("Promo aplicada");

const QString selectItems = QStringLiteral("SELECT * FROM ticket_items ");
// Lines added in quick succession can share a created_at; rowid then keeps them in the order of
// insertion.
const QString itemOrder = QStringLiteral(" ORDER BY created_at, rowid");

/** A line whose note is empty or was written by automatic pricing; any other note is a hand-set price. */
bool isAutomaticallyPriced(const std::optional<QString>& note)
{
    // The promotion note is matched by its prefix because a label may follow it, as in "Promo
    // aplicada: 3x2"; the wholesale note has no variable part and is compared whole.
    return !note || *note == wholesaleNote || note->startsWith(promotionNotePrefix);
}

/** A top-up line is priced at its face value or commission, never at the product's nominal price. */
bool isTopUpProduct(SqlConnection& db, const QString& productId)
{
    // SELECT EXISTS yields one row holding 0 or 1, so the result can be dereferenced. The codes
    // match in either letter case.
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM product_codes WHERE product_id = ?"
                                    " AND (code = ? COLLATE NOCASE OR code = ? COLLATE NOCASE))"),
                     {productId, RechargeMath::creditProductCode(), RechargeMath::commissionProductCode()})
               ->toInteger()
        != 0;
}

/**
 * Whether the line stands at the unit price of one of the product's presentations (a preset with both
 * quantity and price) rather than at the sale price: the cashier chose that price, so merges and quantity
 * changes keep it.
 */
bool isAtPresentationPrice(const TicketItem& line, qint64 salePrice, const std::vector<SaleMode>& modes)
{
    // With a sale price of 2000 and a preset that resolves to 1800, a line at 1800 without a note
    // keeps its price. The same line with the wholesale note got there by automatic pricing and
    // must stay open to repricing.
    if (line.note || line.unitPriceCents == salePrice)
        return false;
    for (const SaleMode& mode : modes) {
        if (mode.modeType == u"preset"
            && SaleModeMath::resolvePreset(mode, salePrice).unitPriceCents == line.unitPriceCents)
            return true;
    }
    return false;
}

// The result begins with the prefix whether or not there is a label, which is what lets
// isAutomaticallyPriced recognise it later.
QString promotionNote(const SaleMode& promotion)
{
    const QString label = promotion.label.value_or(QString()).trimmed();
    return label.isEmpty() ? promotionNotePrefix : promotionNotePrefix + QStringLiteral(": ") + label;
}

/** The price, discount and note that automatic pricing gives a line. */
struct LinePrice
{
    // A promotion leaves this at the sale price and puts its saving in discountCents; a wholesale
    // price lowers this and leaves the discount at 0.
    qint64 unitPriceCents;
    qint64 discountCents;
    std::optional<QString> note;
};

// Wholesale and promotion compete by the cents they save on the whole line and are never combined;
// a tie goes to the promotion. With a sale price of 1000, a quantity of 10 and a wholesale price
// of 900, wholesale saves 1000: a promotion saving 1000 or more wins, one saving 800 loses.
LinePrice bestAutomaticPrice(qint64 salePrice, const std::vector<SaleMode>& modes, double quantity)
{
    std::vector<SaleMode> automaticPromotions;
    for (const SaleMode& mode : modes) {
        // Promotions without autoApply are not applied by themselves. The wholesale search below
        // gets the full list of modes instead.
        if (mode.modeType == u"promotion" && mode.autoApply)
            automaticPromotions.push_back(mode);
    }
    const std::optional<SaleMode> rule = WholesaleThresholdMath::bestRule(salePrice, modes, quantity);
    const std::optional<PromotionResult> promotion
        = PromotionMath::bestResult(salePrice, automaticPromotions, quantity);
    // Each total is rounded before the subtraction, so the saving is the difference between two
    // real line amounts. At 999 against 905 for 0.333 units that is 333 - 301 = 32, where rounding
    // the saving alone would give 31. The dereference relies on bestRule returning only modes with
    // a price.
    const qint64 wholesaleSaving = rule
        ? roundedCents(double(salePrice) * quantity) - roundedCents(double(*rule->presetPriceCents) * quantity)
        : 0;
    if (promotion && promotion->savingCents >= wholesaleSaving)
        return {salePrice, promotion->savingCents, promotionNote(promotion->mode)};
    if (wholesaleSaving > 0)
        return {*rule->presetPriceCents, 0, wholesaleNote};
    // This is also how a saving is taken back: once the quantity falls below a threshold, the line
    // returns to the sale price with no discount and no note.
    return {salePrice, 0, std::nullopt};
}

} // namespace

// The inventory may be null, and then no stock is checked. The other collaborators are held by
// reference and must outlive this object.
TicketRepository::TicketRepository(const RepositoryContext& context, AuditLogRepository& auditLog,
                                   BusinessProfileRepository& businessProfile, InventoryRepository* inventory)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
    , _businessProfile(businessProfile)
    , _inventory(inventory)
{ }

QSet<QString> TicketRepository::watchedTables()
{
    return {QStringLiteral("tickets"), QStringLiteral("ticket_items")};
}

// Tickets

qint64 TicketRepository::_nextTicketNumber(const QString& deviceId)
{
    const std::optional<SqlValue> highest = _database.connection().scalar(
        QStringLiteral("SELECT max(ticket_number) FROM tickets WHERE device_id = ?"), {deviceId});
    // max() over no rows gives NULL, so a device's first ticket is number 1; after 7 comes 8.
    // Archived tickets still count, while deleting the empty ticket with the highest number frees
    // that number for the next one.
    return (highest && !highest->isNull() ? highest->toInteger() : 0) + 1;
}

Ticket TicketRepository::create(const QString& deviceId, const QString& userId, const std::optional<QString>& name)
{
    SqlConnection& db = _database.connection();
    // Reading the highest number and inserting in one transaction keeps two quick creates apart.
    return db.transaction([&] {
        const QString id = newRowId();
        TicketsCompanion row;
        row.id = id;
        row.ticketNumber = _nextTicketNumber(deviceId);
        row.name = name;
        row.userId = userId;
        row.deviceId = deviceId;
        row.createdAt = _context.clock.now();
        row.updatedAt = _context.clock.now();
        db.insert(TicketsTable(), row);
        return *watchOne(id);
    });
}

Ticket TicketRepository::ensureActive(const QString& deviceId, const QString& userId)
{
    // Looking and creating share one transaction, so two calls cannot both find nothing and open
    // two tickets. The oldest open ticket of the device wins, whichever user opened it.
    return _database.connection().transaction([&] {
        std::vector<Ticket> open = watchOpen(deviceId);
        return open.empty() ? create(deviceId, userId) : open.front();
    });
}

std::vector<Ticket> TicketRepository::watchOpen(const QString& deviceId)
{
    return _database.connection().select<TicketsTable>(
        QStringLiteral("SELECT * FROM tickets WHERE device_id = ? AND status = 'open' ORDER BY created_at, rowid"),
        {deviceId});
}

std::optional<Ticket> TicketRepository::watchOne(const QString& ticketId)
{
    return _database.connection().selectOne<TicketsTable>(QStringLiteral("SELECT * FROM tickets WHERE id = ?"),
                                                          {ticketId});
}

std::vector<TicketItem> TicketRepository::watchItems(const QString& ticketId)
{
    return _database.connection().select<TicketItemsTable>(
        selectItems + QStringLiteral("WHERE ticket_id = ?") + itemOrder, {ticketId});
}

// Each line can be within its own bound and the sum still be too large. The stored lines are read,
// so call this after the writes, and within their transaction so that the throw takes them back.
void TicketRepository::_requireAcceptedTotal(const QString& ticketId)
{
    if (!ticketItemsSubtotal(watchItems(ticketId)))
        throw ArgumentError(CheckedCents::tooLargeMessage());
}

// Also drops the total frozen by a quote, which no longer holds once the lines or the client
// change. Updates that must keep it, such as rename, set updatedAt themselves instead of calling
// this.
void TicketRepository::_touch(const QString& ticketId)
{
    _database.connection().execute(
        QStringLiteral("UPDATE tickets SET updated_at = ?, frozen_total_cents = NULL WHERE id = ?"),
        {_context.clock.now().toSecsSinceEpoch(), ticketId});
}

void TicketRepository::setClient(const QString& ticketId, const std::optional<QString>& clientId)
{
    _database.connection().transaction([&] {
        TicketsCompanion change;
        change.clientId = clientId;
        _database.connection().update(TicketsTable(), change, QStringLiteral("id = ?"), {ticketId});
        _touch(ticketId);
    });
}

void TicketRepository::rename(const Ticket& ticket, const std::optional<QString>& name)
{
    const QString trimmed = name.value_or(QString()).trimmed();
    TicketsCompanion change;
    // A blank name is written as an explicit null; a field left unset in the companion would keep
    // the old name.
    change.name = trimmed.isEmpty() ? Value<QString>(std::nullopt) : Value<QString>(trimmed);
    change.updatedAt = _context.clock.now();
    _database.connection().update(TicketsTable(), change, QStringLiteral("id = ?"), {ticket.id});
}

// Call this after the quote's lines are on the ticket: a line change goes through _touch, which
// would clear the frozen total again.
void TicketRepository::linkQuote(const QString& ticketId, qint64 frozenTotalCents, const QString& sourceQuoteId)
{
    TicketsCompanion change;
    change.sourceQuoteId = sourceQuoteId;
    change.frozenTotalCents = frozenTotalCents;
    change.updatedAt = _context.clock.now();
    _database.connection().update(TicketsTable(), change, QStringLiteral("id = ?"), {ticketId});
}

void TicketRepository::archive(const Ticket& ticket, const QString& deviceId, const std::optional<QString>& reason,
                               const QString& userId)
{
    _database.connection().transaction([&] {
        TicketsCompanion change;
        change.status = QStringLiteral("archived");
        change.sourceQuoteId = std::nullopt;
        change.frozenTotalCents = std::nullopt;
        change.archivedReason = reason;
        change.archivedBy = userId;
        change.updatedAt = _context.clock.now();
        _database.connection().update(TicketsTable(), change, QStringLiteral("id = ?"), {ticket.id});
        // Recorded in the same transaction as the status, so neither is stored without the other.
        // The old value is written as "open" without being read, so the ticket passed in has to be
        // an open one.
        _auditLog.record(ticket.id, QStringLiteral("ticket"),
                         {.fieldName = QStringLiteral("status"),
                          .oldValue = QStringLiteral("open"),
                          .newValue = QStringLiteral("archived"),
                          .userId = userId,
                          .deviceId = deviceId,
                          .reason = reason.value_or(QStringLiteral("Ticket archivado"))});
    });
}

bool TicketRepository::isEmpty(const QString& ticketId)
{
    return !_database.connection()
                .scalar(QStringLiteral("SELECT 1 FROM ticket_items WHERE ticket_id = ? LIMIT 1"), {ticketId})
                .has_value();
}

void TicketRepository::deleteEmpty(const Ticket& ticket)
{
    // The check and the delete share a transaction, so no line can be added between them.
    _database.connection().transaction([&] {
        if (!isEmpty(ticket.id))
            throw StateError(QStringLiteral("El ticket tiene productos; debe archivarse, no borrarse"));
        _database.connection().execute(QStringLiteral("DELETE FROM tickets WHERE id = ?"), {ticket.id});
    });
}

// Lines

std::optional<TicketItem> TicketRepository::itemById(const QString& itemId)
{
    return _database.connection().selectOne<TicketItemsTable>(selectItems + QStringLiteral("WHERE id = ?"), {itemId});
}

// Callers hold copies of lines, so this is how they get the row as it stands after a write; a line
// removed in the meantime throws.
TicketItem TicketRepository::requireItem(const QString& itemId)
{
    std::optional<TicketItem> item = itemById(itemId);
    if (!item)
        throw StateError(QStringLiteral("La línea ya no está en el ticket."));
    return *item;
}

// The condition is appended to selectItems and must begin with WHERE. Several matches are refused
// rather than resolved by picking one, because nothing here tells which line was meant.
std::optional<TicketItem> TicketRepository::singleLine(const QString& where, const SqlArgs& args)
{
    std::vector<TicketItem> lines = _database.connection().select<TicketItemsTable>(selectItems + where, args);
    if (lines.size() > 1) {
        throw StateError(QStringLiteral(
            "El producto está en varias líneas del ticket; cambia la cantidad en la línea que corresponda."));
    }
    if (lines.empty())
        return std::nullopt;
    return lines.front();
}

void TicketRepository::insertLine(const TicketItemsCompanion& line)
{
    _database.connection().insert(TicketItemsTable(), line);
}

// Expects the caller to hold the transaction, to have checked the stock already and to check the
// ticket's total afterwards. The line keeps its quantityStep.
TicketItem TicketRepository::addToLine(const TicketItem& line, double quantity)
{
    EntryBounds::requireLineAmount(line.unitPriceCents, line.quantity + quantity);
    _database.connection().execute(QStringLiteral("UPDATE ticket_items SET quantity = quantity + ? WHERE id = ?"),
                                   {quantity, line.id});
    _touch(line.ticketId);
    // Read again so that pricing sees the new quantity: 2 plus 3 makes 5, which may reach a
    // threshold that neither part reached alone.
    return _applyAutomaticPricing(requireItem(line.id));
}

void TicketRepository::_ensureAvailable(const QString& ticketId, const Product& product, double quantity,
                                        const std::optional<QString>& replacingItemId, bool allowNegativeInventory)
{
    // Only physical goods are counted. This test also ensures that _inventory is set for the calls
    // below.
    if (!_inventory || allowNegativeInventory || product.itemType != u"physical")
        return;
    // Checkout moves no stock while the shop does not track it; the ticket then checks none either.
    if (!_businessProfile.isInventoryModuleActive())
        return;
    // The question is asked of the stock, not of the product: what other lines draw from the same
    // place is added to the quantity wanted.
    const StockPlace place = _inventory->stockPlaceOf(product);
    const double taken = takenOnTicket(ticketId, place, replacingItemId.value_or(QString()));
    _inventory->ensureSellableQuantity(place.holder, taken + quantity);
}

double TicketRepository::takenOnTicket(const QString& ticketId, const StockPlace& place, const QString& replacingItemId)
{
    // Lines draw on one stock when their goods are counted at one place: members of one shared family, and a
    // duplicate a merge retired together with the product it went to. Only archived products need the merge
    // followed; every other line's place is its own product or its family's pool.
    SqlConnection& db = _database.connection();
    double taken = 0;
    std::vector<std::pair<QString, double>> archived;
    // The CASE yields the family id only for a product that sells from its family's pool and NULL
    // otherwise, which leaves familyId unset below.
    db.query(QStringLiteral("SELECT ti.quantity, p.id, p.archived, CASE WHEN ") + SellingStock::sellsFromFamily()
                 + QStringLiteral(" THEN p.family_id END FROM ticket_items ti JOIN products p ON p.id = ti.product_id"
                                  " WHERE ti.ticket_id = ? AND ti.id <> ?"),
             {ticketId, replacingItemId}, [&](const SqlRow& row) {
                 // Set aside and resolved after the loop, so that no further query is started from
                 // inside this one's row callback.
                 if (row.integer(2) != 0) {
                     archived.emplace_back(row.text(1), row.real(0));
                     return;
                 }
                 // Only the holder's id and the family are filled in, since sameStockAs compares
                 // nothing else.
                 StockPlace line;
                 line.holder.id = row.text(1);
                 if (!row.isNull(3))
                     line.familyId = row.text(3);
                 // Lines of different products in one shared family add up here: 2 of one and 1.5
                 // of another take 3.5 from the pool.
                 if (line.sameStockAs(place))
                     taken += row.real(0);
             });
    for (const auto& [productId, quantity] : archived) {
        const std::optional<Product> product
            = db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {productId});
        if (product && _inventory->stockPlaceOf(*product).sameStockAs(place))
            taken += quantity;
    }
    return taken;
}

// Called by addProduct, whose lines start at the product's sale price. addSaleModeLine does not
// call it, because there the caller supplies the price.
void TicketRepository::ensureNotTopUp(const Product& product)
{
    if (isTopUpProduct(_database.connection(), product.id))
        throw ArgumentError(QStringLiteral("Las recargas se venden con F9."));
}

TicketItem TicketRepository::addProduct(const QString& ticketId, const Product& named, double quantity,
                                        std::optional<double> quantityStep)
{
    // From here on only the kept product is used, so adding a retired duplicate joins the line of
    // the product it was merged into.
    const Product product = MergeChain(_database.connection()).kept(named);
    // An infinite quantity is past the largest line: requireLineAmount says so.
    if (!(quantity > 0))
        throw ArgumentError(QStringLiteral("La cantidad debe ser mayor que cero."));
    EntryBounds::requireLineAmount(product.salePriceCents, quantity);
    // The returned quantity replaces the one asked for, so the stock check and the stored line
    // both use it.
    quantity = SaleQuantityRule::requireSaleLine(product.unit, product.salePriceCents, quantity);
    ensureNotTopUp(product);
    // Pieces step by the piece whatever quantity began the line; another quantity than one of a product sold by
    // weight is set by hand.
    const double step
        = quantityStep.value_or(SaleQuantityRule::pieceStep(product.unit).value_or(quantity == 1.0 ? 1.0 : 0.0));

    return _database.connection().transaction([&] {
        // No line is excluded, even if the quantity will join an existing one: with 3 on the
        // ticket and 2 more asked for, the stock must cover 5.
        _ensureAvailable(ticketId, product, quantity);
        // Matched by product at any price, so a product that stands on two lines at different
        // prices makes singleLine throw.
        const std::optional<TicketItem> existing
            = singleLine(QStringLiteral("WHERE ticket_id = ? AND product_id = ?"), {ticketId, product.id});
        if (existing) {
            const TicketItem added = addToLine(*existing, quantity);
            _requireAcceptedTotal(ticketId);
            return added;
        }

        const QString id = newRowId();
        TicketItemsCompanion line = TicketItemsCompanion::insert(
            id, ticketId, product.id, ProductDisplayName::displayName(product), product.salePriceCents);
        line.quantity = quantity;
        line.quantityStep = step;
        line.createdAt = _context.clock.now();
        insertLine(line);
        _touch(ticketId);
        // The line has to be stored first, because pricing updates and rereads its row. It starts
        // at the sale price without a note, which leaves it open to automatic pricing.
        const TicketItem added = _applyAutomaticPricing(requireItem(id));
        _requireAcceptedTotal(ticketId);
        return added;
    });
}

TicketItem TicketRepository::addSaleModeLine(const QString& ticketId, const Product& named, qint64 unitPriceCents,
                                             double quantity, const SaleModeLineOptions& options)
{
    const Product product = MergeChain(_database.connection()).kept(named);
    if (!std::isfinite(quantity) || quantity <= 0 || unitPriceCents < 0)
        throw ArgumentError(QStringLiteral("La cantidad o el precio son inválidos."));
    EntryBounds::requireLineAmount(unitPriceCents, quantity);
    // A presentation or preset is a line like any other: a product sold by the piece takes whole pieces.
    quantity = SaleQuantityRule::requireFitsUnit(product.unit, quantity);

    return _database.connection().transaction([&] {
        _ensureAvailable(ticketId, product, quantity, std::nullopt, options.allowNegativeInventory);
        // The price is part of the match, so the same product at 1000 and at 1800 stays on two
        // lines. When a line matches, its own name and step stay and those in the options are not
        // used.
        const std::optional<TicketItem> existing
            = singleLine(QStringLiteral("WHERE ticket_id = ? AND product_id = ? AND unit_price_cents = ?"),
                         {ticketId, product.id, unitPriceCents});
        if (existing) {
            const TicketItem added = addToLine(*existing, quantity);
            _requireAcceptedTotal(ticketId);
            return added;
        }

        // The option's note goes into the name, as in "X (Caja)", and not into the line's note,
        // where it would mark the price as set by hand.
        QString snapshot = ProductDisplayName::displayName(product);
        if (options.note)
            snapshot += QStringLiteral(" (") + *options.note + QLatin1Char(')');
        const QString id = newRowId();
        TicketItemsCompanion line = TicketItemsCompanion::insert(id, ticketId, product.id, snapshot, unitPriceCents);
        line.quantity = quantity;
        // By default the line steps by the quantity that began it: a preset of 6 goes to 12, then
        // 18.
        line.quantityStep = options.quantityStep.value_or(quantity);
        line.createdAt = _context.clock.now();
        insertLine(line);
        _touch(ticketId);
        // Automatic pricing is not run on a new line here, so the price passed in is stored as it
        // is.
        _requireAcceptedTotal(ticketId);
        return requireItem(id);
    });
}

void TicketRepository::setQuantity(const TicketItem& line, double quantity)
{
    // Zero, a negative number and NaN do not remove the line; they set it to one step, or to 1
    // when it has no step. Stepping down from 6 by 6 therefore stays at 6. Removal goes through
    // removeItem.
    if (!(quantity > 0))
        quantity = line.quantityStep > 0 ? line.quantityStep : 1.0;
    EntryBounds::requireLineAmount(line.unitPriceCents, quantity);

    _database.connection().transaction([&] {
        const std::optional<Product> product = _database.connection().selectOne<ProductsTable>(
            QStringLiteral("SELECT * FROM products WHERE id = ?"), {line.productId});
        if (!product)
            throw StateError(QStringLiteral("El producto de esta línea ya no existe."));
        // The line still names what it named when it was added; a merged product is checked as it sells now.
        const Product kept = MergeChain(_database.connection()).kept(*product);
        quantity = SaleQuantityRule::requireSaleLine(kept.unit, line.unitPriceCents, quantity);
        // The line's own quantity is left out because it is being replaced: going from 3 to 5
        // needs 5 in stock, not 8.
        _ensureAvailable(line.ticketId, kept, quantity, line.id);
        _database.connection().execute(QStringLiteral("UPDATE ticket_items SET quantity = ? WHERE id = ?"),
                                       {quantity, line.id});
        _touch(line.ticketId);
        _applyAutomaticPricing(requireItem(line.id));
        // Checked last, since repricing can move the line's price up as well as down.
        _requireAcceptedTotal(line.ticketId);
    });
}

void TicketRepository::stepQuantity(const QString& lineId, int steps)
{
    _database.connection().transaction([&] {
        // The line is read inside the transaction, so quick presses build on each other instead of
        // on an old copy. A negative count steps down, and a step of 0 leaves the quantity as it
        // was.
        const TicketItem line = requireItem(lineId);
        setQuantity(line, line.quantity + steps * line.quantityStep);
    });
}

// Does not run automatic pricing, so the values given stand for now. The next quantity change may
// overwrite them unless the note marks the price as set by hand or the price matches a
// presentation.
void TicketRepository::setLine(const TicketItem& line, qint64 unitPriceCents, qint64 discountCents,
                               const std::optional<QString>& note, bool clearNote)
{
    if (unitPriceCents < 0)
        throw ArgumentError(QStringLiteral("El precio no puede ser negativo."));
    if (discountCents < 0)
        throw ArgumentError(QStringLiteral("El descuento no puede ser negativo."));
    EntryBounds::requireLineAmount(unitPriceCents, line.quantity);

    _database.connection().transaction([&] {
        // The note has three outcomes: clearNote writes null and wins over a given note, a note
        // alone replaces the stored one, and with neither the field stays unset and the old note
        // remains.
        TicketItemsCompanion change;
        change.unitPriceCents = unitPriceCents;
        change.discountCents = discountCents;
        if (clearNote)
            change.note = std::nullopt;
        else if (note)
            change.note = *note;
        _database.connection().update(TicketItemsTable(), change, QStringLiteral("id = ?"), {line.id});
        _touch(line.ticketId);
        _requireAcceptedTotal(line.ticketId);
    });
}

// Removing a line that is already gone is no error; the ticket is still touched, which clears its
// frozen total.
void TicketRepository::removeItem(const TicketItem& line)
{
    _database.connection().transaction([&] {
        _database.connection().execute(QStringLiteral("DELETE FROM ticket_items WHERE id = ?"), {line.id});
        _touch(line.ticketId);
    });
}

// Computes the price afresh from the product's sale price, not from the line's present price, so
// earlier savings do not pile up and a second run changes nothing. The line comes back unchanged
// when its price is fixed by hand, belongs to a top-up or matches a presentation.
TicketItem TicketRepository::_applyAutomaticPricing(const TicketItem& line)
{
    if (!isAutomaticallyPriced(line.note))
        return line;
    SqlConnection& db = _database.connection();
    const std::optional<Product> product
        = db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {line.productId});
    if (!product || isTopUpProduct(db, product->id))
        return line;
    const std::vector<SaleMode> modes = db.select<SaleModesTable>(
        QStringLiteral("SELECT * FROM sale_modes WHERE product_id = ? AND active = 1"), {line.productId});
    if (isAtPresentationPrice(line, product->salePriceCents, modes))
        return line;

    const LinePrice price = bestAutomaticPrice(product->salePriceCents, modes, line.quantity);
    // Null notes compare equal, so a plain line already at the sale price is not written again.
    if (price.unitPriceCents == line.unitPriceCents && price.discountCents == line.discountCents
        && price.note == line.note)
        return line;

    TicketItemsCompanion change;
    change.unitPriceCents = price.unitPriceCents;
    change.discountCents = price.discountCents;
    // An empty result is written as null, which removes a wholesale or promotion note that no
    // longer applies.
    change.note = price.note;
    db.update(TicketItemsTable(), change, QStringLiteral("id = ?"), {line.id});
    _touch(line.ticketId);
    return requireItem(line.id);
}

} // namespace korvel
