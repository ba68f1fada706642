/*
 * Stores quotes with their lines, and cancels, deletes or turns them into a ticket to be charged.
 * Each of these changes runs in one transaction together with its audit entry, so neither is kept
 * without the other. create() and updateQuote() first pass the lines through sellableLines(), then
 * total and insert that same result, which keeps the total and the rows in step. convertToTicket()
 * leaves the quote open and links the ticket to it; from then on that link is what editing has to
 * check, while cancel() and remove() take the linked ticket away.
 */
#include "repositories/quote_repository.h"

#include "core/catalog/product_display.h"
#include "core/utils/row_id.h"
#include "database/folio_counter.h"
#include "database/korvel_database.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/audit_log_repository.h"
#include "repositories/merge_chain.h"
#include "repositories/quote_ticket_hold.h"
#include "repositories/ticket_repository.h"

namespace korvel {

namespace {

const QString quoteEntity = QStringLiteral("quote");
const QString openStatus = QStringLiteral("open");

// Called before the transaction opens, so an empty quote is refused before a folio is claimed or a
// row touched.
void requireLines(const std::vector<QuoteLine>& lines)
{
    if (lines.empty())
        throw ArgumentError(QStringLiteral("La cotización no tiene renglones"));
}

/** The items to put on a ticket: one per product and unit price, in the order first met, quantities summed. */
std::vector<QuoteItem> mergedByProductAndPrice(const std::vector<QuoteItem>& items)
{
    std::vector<QuoteItem> merged;
    for (const QuoteItem& item : items) {
        // Both must be equal: A at 1000 twice with quantities 2 and 3 becomes one A of 5, while a
        // further A at 900 stays a line of its own.
        const auto same = std::find_if(merged.begin(), merged.end(), [&](const QuoteItem& kept) {
            return kept.productId == item.productId && kept.unitPriceCents == item.unitPriceCents;
        });
        // Only the quantity is summed. The kept item's subtotalCents is still that of its first
        // line, so read price and quantity from a merged item, as convertToTicket() does.
        if (same == merged.end())
            merged.push_back(item);
        else
            same->quantity += item.quantity;
    }
    return merged;
}

} // namespace

QuoteRepository::QuoteRepository(const RepositoryContext& context, AuditLogRepository& auditLog,
                                 TicketRepository& tickets)
    : _context(context)
    , _database(context.database)
    , _auditLog(auditLog)
    , _tickets(tickets)
{ }

// Prices a line both for the quote's total and for its stored subtotal, so the two cannot be
// computed differently.
qint64 QuoteRepository::lineAmountCents(double quantity, qint64 unitPriceCents)
{
    return EntryBounds::requireLineAmount(unitPriceCents, quantity);
}

// Sums the lines in cents, checking the running total at each step, and rounds once at the end
// rather than per line. Lines of 2 at 1050 and 1 at 333 give 2433; without a rounding
// configuration that is the result as it stands.
qint64 QuoteRepository::totalCents(const std::vector<QuoteLine>& lines,
                                   const std::optional<AutoRoundingConfig>& rounding)
{
    qint64 raw = 0;
    for (const QuoteLine& line : lines)
        raw = EntryBounds::requireTotal(raw, lineAmountCents(line.quantity, line.unitPriceCents));
    return rounding ? payableTotalCents(raw, 0, *rounding) : raw;
}

// The counter works on the repository's own connection, so a claim made inside create()'s
// transaction belongs to it, and its database writes roll back if the quote fails.
QString QuoteRepository::_claimFolio(const QString& deviceId)
{
    return FolioCounter(_database.connection()).claim(FolioSeries::Quote, deviceId);
}

std::optional<Quote> QuoteRepository::byId(const QString& quoteId)
{
    return _database.connection().selectOne<QuotesTable>(QStringLiteral("SELECT * FROM quotes WHERE id = ?"),
                                                         {quoteId});
}

std::optional<Ticket> QuoteRepository::openTicketOf(const QString& quoteId)
{
    return QuoteTicketHold::holder(_database.connection(), quoteId);
}

// Call it inside the transaction that writes, so that the state it checked is still the state
// being changed. A quote that does not exist is refused with the same message as one that is no
// longer open.
void QuoteRepository::requireEditable(const QString& quoteId)
{
    // Only an open quote is edited: the lines of a converted quote are what was sold or laid away.
    const std::optional<Quote> stored = byId(quoteId);
    if (!stored || stored->status != openStatus)
        throw StateError(QStringLiteral("La cotización ya no está disponible para editar."));
    // A ticket charges the lines and total it was made with: an edit now would sell the old lines and
    // mark the quote converted with the new ones.
    QuoteTicketHold::refuseWhileHeld(_database.connection(), quoteId, QuoteTicketHold::Purpose::Edit);
}

// Returns an adjusted copy with the same number of lines in the same order and with unchanged
// prices. Quantities may come back different, so callers must total and store the returned lines,
// not the ones they passed in.
std::vector<QuoteLine> QuoteRepository::sellableLines(const std::vector<QuoteLine>& lines)
{
    SqlConnection& db = _database.connection();
    MergeChain chains(db);
    std::vector<QuoteLine> sellable = lines;
    // The product is settled before the quantity, because the unit is looked up by the id the line
    // ends up with.
    for (QuoteLine& line : sellable) {
        // A line of a product a merge retired is quoted as the product it went to, at the quoted price.
        line.product = chains.kept(line.product);
        // Judged by the unit the catalog stores. A line whose product has left the catalog is written again
        // as it was stored: nothing is left to say what unit it was sold in.
        const std::optional<SqlValue> unit
            = db.scalar(QStringLiteral("SELECT unit FROM products WHERE id = ?"), {line.product.id});
        if (unit)
            line.quantity = SaleQuantityRule::requireSaleLine(unit->toText(), line.unitPriceCents, line.quantity);
    }
    return sellable;
}

// Only adds rows; a caller that replaces lines must delete the old ones first. The order of
// insertion matters, since watchItems() reads the lines back by rowid.
void QuoteRepository::insertLines(const QString& quoteId, const std::vector<QuoteLine>& lines)
{
    SqlConnection& db = _database.connection();
    for (const QuoteLine& line : lines) {
        QuoteItemsCompanion row;
        row.id = newRowId();
        row.quoteId = quoteId;
        row.productId = line.product.id;
        // The name is copied as text, so a later rename in the catalog does not alter what the
        // quote shows.
        row.productNameSnapshot = ProductDisplayName::displayName(line.product);
        row.quantity = line.quantity;
        row.unitPriceCents = line.unitPriceCents;
        row.subtotalCents = lineAmountCents(line.quantity, line.unitPriceCents);
        db.insert(QuoteItemsTable(), row);
    }
}

// Opens no transaction of its own: callers run it inside theirs, so the tickets go only if the
// change to the quote goes through.
void QuoteRepository::removeLinkedTickets(const QString& quoteId)
{
    SqlConnection& db = _database.connection();
    // Lines before tickets: the subquery finds the lines through the ticket rows and would match
    // nothing once those are deleted.
    db.execute(QStringLiteral("DELETE FROM ticket_items WHERE ticket_id IN"
                              " (SELECT id FROM tickets WHERE source_quote_id = ?)"),
               {quoteId});
    db.execute(QStringLiteral("DELETE FROM tickets WHERE source_quote_id = ?"), {quoteId});
}

Quote QuoteRepository::create(const AutoRoundingConfig& rounding, const std::optional<QString>& clientId,
                              const QString& deviceId, const std::vector<QuoteLine>& lines,
                              const std::optional<QString>& notes, const QString& userId)
{
    requireLines(lines);
    const QString id = newRowId();
    SqlConnection& db = _database.connection();
    return db.transaction([&] {
        // Lines are checked and totalled before the folio is claimed, so a refused line ends the
        // call before the counter is used.
        const std::vector<QuoteLine> stored = sellableLines(lines);
        const qint64 total = totalCents(stored, rounding);
        const QString folio = _claimFolio(deviceId);
        QuotesCompanion row;
        row.id = id;
        row.folio = folio;
        row.clientId = clientId;
        row.totalCents = total;
        row.notes = notes;
        row.createdBy = userId;
        row.deviceId = deviceId;
        row.createdAt = _context.clock.now();
        db.insert(QuotesTable(), row);
        insertLines(id, stored);
        _auditLog.record(id, quoteEntity,
                         {.newValue = QString::number(total),
                          .userId = userId,
                          .deviceId = deviceId,
                          .reason = QStringLiteral("Cotización ") + folio + QStringLiteral(" creada")});
        // Read back so that the caller gets the row as stored, including columns not set above. It
        // was inserted in this same transaction, so the result is present.
        return *byId(id);
    });
}

// Replaces the whole set of lines instead of comparing old with new. The folio, creator, device
// and creation time are not part of the change and keep their stored values.
Quote QuoteRepository::updateQuote(const std::optional<AutoRoundingConfig>& rounding,
                                   const std::optional<QString>& clientId, const QString& deviceId,
                                   const std::vector<QuoteLine>& lines, const std::optional<QString>& notes,
                                   const QString& quoteId, const QString& userId)
{
    requireLines(lines);
    SqlConnection& db = _database.connection();
    return db.transaction([&] {
        requireEditable(quoteId);
        const std::vector<QuoteLine> stored = sellableLines(lines);
        const qint64 total = totalCents(stored, rounding);
        QuotesCompanion change;
        change.clientId = clientId;
        change.totalCents = total;
        change.notes = notes;
        db.update(QuotesTable(), change, QStringLiteral("id = ?"), {quoteId});
        // Must come before insertLines(), or the new lines would be deleted along with the old.
        db.execute(QStringLiteral("DELETE FROM quote_items WHERE quote_id = ?"), {quoteId});
        insertLines(quoteId, stored);
        _auditLog.record(quoteId, quoteEntity,
                         {.newValue = QString::number(total),
                          .userId = userId,
                          .deviceId = deviceId,
                          .reason = QStringLiteral("Cotización actualizada")});
        return *byId(quoteId);
    });
}

// Deletes from the dependent rows up to the quote itself. The audit entry takes the folio from the
// caller's copy, because the stored row is gone by then.
void QuoteRepository::remove(const Quote& quote, const QString& deviceId, const QString& userId)
{
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        removeLinkedTickets(quote.id);
        db.execute(QStringLiteral("DELETE FROM quote_items WHERE quote_id = ?"), {quote.id});
        db.execute(QStringLiteral("DELETE FROM quotes WHERE id = ?"), {quote.id});
        _auditLog.record(quote.id, quoteEntity,
                         {.userId = userId,
                          .deviceId = deviceId,
                          .reason = QStringLiteral("Cotización ") + quote.folio + QStringLiteral(" eliminada")});
    });
}

// Keeps the quote and its lines and changes only the status, but deletes the tickets made from it.
void QuoteRepository::cancel(const Quote& quote)
{
    SqlConnection& db = _database.connection();
    db.transaction([&] {
        // Decided on the stored row: a quote sold or laid away since the caller read it stays as it is.
        const std::optional<Quote> stored = byId(quote.id);
        // Leaves quietly where editing and converting throw: cancelling a second time, or a quote
        // that no longer exists, writes nothing and adds no audit entry.
        if (!stored || stored->status != openStatus)
            return;
        removeLinkedTickets(quote.id);
        db.execute(QStringLiteral("UPDATE quotes SET status = 'cancelled' WHERE id = ?"), {quote.id});
        _auditLog.record(quote.id, quoteEntity,
                         {.fieldName = QStringLiteral("status"),
                          .oldValue = openStatus,
                          .newValue = QStringLiteral("cancelled"),
                          .reason = QStringLiteral("Cotización ") + stored->folio + QStringLiteral(" cancelada")});
    });
}

// Makes a ticket that charges the quoted prices and the quote's stored total. The quote's own
// status is not changed here.
Ticket QuoteRepository::convertToTicket(const Quote& quote, const QString& deviceId, const QString& userId)
{
    SqlConnection& db = _database.connection();
    return db.transaction([&] {
        const std::optional<Quote> stored = byId(quote.id);
        if (!stored || stored->status != openStatus)
            throw StateError(QStringLiteral("La cotización ya no está disponible para convertir."));
        // Makes the call repeatable: a quote that already has an open ticket gets that one back,
        // with no second ticket and no further audit entry.
        if (std::optional<Ticket> linked = openTicketOf(quote.id))
            return *linked;

        const std::vector<QuoteItem> items = watchItems(quote.id);
        if (items.empty())
            throw StateError(QStringLiteral("La cotización no contiene productos."));
        // Every product is loaded before the ticket is created, so an invalid or missing one stops
        // the conversion before any ticket row is written.
        std::vector<std::pair<QuoteItem, Product>> lines;
        // One line per product and price: added one by one, a merge would re-price the line automatically and
        // checkout would then refuse the frozen total.
        for (const QuoteItem& item : mergedByProductAndPrice(items)) {
            // The id is optional in a stored item, so it is checked here before the query below
            // dereferences it.
            if (!item.productId || item.productId->isEmpty())
                throw StateError(QStringLiteral("La cotización contiene un producto inválido."));
            std::optional<Product> product
                = db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {*item.productId});
            if (!product)
                throw StateError(QStringLiteral("Un producto de la cotización ya no existe."));
            lines.emplace_back(item, std::move(*product));
        }

        const Ticket ticket = _tickets.create(deviceId, userId, QStringLiteral("Cotización ") + stored->folio);
        // A quote holds no presentations: its pieces step by the piece, not by the quantity quoted.
        for (const auto& [item, product] : lines)
            _tickets.addSaleModeLine(ticket.id, product, item.unitPriceCents, item.quantity,
                                     {.quantityStep = SaleQuantityRule::pieceStep(product.unit)});
        // Last, so that the frozen total survives the line writes, which clear it.
        _tickets.linkQuote(ticket.id, stored->totalCents, stored->id);
        _auditLog.record(
            stored->id, quoteEntity,
            {.userId = userId,
             .deviceId = deviceId,
             .reason = QStringLiteral("Cotización ") + stored->folio + QStringLiteral(" preparada para cobro")});
        // Read again because the ticket returned by create() predates its lines and the link to
        // the quote.
        return *_tickets.watchOne(ticket.id);
    });
}

// Returns the newest 100 quotes whatever their status. Quotes with the same creation time are
// ordered by rowid, so the list does not shuffle between reads.
std::vector<Quote> QuoteRepository::watchAll()
{
    return _database.connection().select<QuotesTable>(
        QStringLiteral("SELECT * FROM quotes ORDER BY created_at DESC, rowid DESC LIMIT 100"));
}

// Gives the lines in the order insertLines() wrote them, and an empty list for an unknown quote.
std::vector<QuoteItem> QuoteRepository::watchItems(const QString& quoteId)
{
    return _database.connection().select<QuoteItemsTable>(
        QStringLiteral("SELECT * FROM quote_items WHERE quote_id = ? ORDER BY rowid"), {quoteId});
}

} // namespace korvel
