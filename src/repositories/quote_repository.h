#pragma once

#include "database/tables/products_table.h"
#include "database/tables/quote_items_table.h"
#include "database/tables/quotes_table.h"
#include "database/tables/tickets_table.h"
#include "korvel_register_shared/pricing_rules.h"
#include "repositories/repository_context.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;
class KorvelDatabase;
class TicketRepository;

/**
 * One line that a caller hands in: the product (its id and display name are stored, never its prices),
 * the quantity (above zero) and the quoted unit price in cents (zero or more).
 */
struct QuoteLine
{
    Product product;
    double quantity = 0;
    qint64 unitPriceCents = 0;

    bool operator==(const QuoteLine&) const = default;
};

/**
 * Quotes: priced lists of products for a customer that hold no stock and move no cash. An open quote is
 * edited, cancelled, or turned into an open ticket whose total stays frozen at the quote's until the
 * ticket's lines or client change; checkout and the layaway conversion mark it "converted".
 *
 * Every write is one transaction (a savepoint inside a caller's): a failure leaves quotes, lines, the
 * folio counter, tickets and the audit log as they were.
 */
class QuoteRepository
{
public:
    QuoteRepository(const RepositoryContext& context, AuditLogRepository& auditLog, TicketRepository& tickets);

    /**
     * Stores a new open quote with the device's next "C" folio and its lines in the given order. The total
     * is the lines' amounts (each rounded to the cent) passed through the sales rounding of @p rounding.
     * Throws ArgumentError "La cotización no tiene renglones" without lines, the refusal of totalCents(), and
     * that of SaleQuantityRule for a fraction of a product sold by the piece or a priced line worth $0.00.
     */
    Quote create(const AutoRoundingConfig& rounding, const std::optional<QString>& clientId, const QString& deviceId,
                 const std::vector<QuoteLine>& lines, const std::optional<QString>& notes, const QString& userId);

    /**
     * Replaces the client, notes, total and every line (new ids) of a quote that is still open when the
     * write reads it. Without @p rounding the total is the unrounded amount. Throws ArgumentError without
     * lines, StateError "La cotización ya no está disponible para editar." when the quote is gone or no
     * longer open (a converted quote keeps the lines that were sold), the refusal of requireEditable(), and
     * those of create() for its lines (a line whose product has left the catalog is kept as stored).
     */
    Quote updateQuote(const std::optional<AutoRoundingConfig>& rounding, const std::optional<QString>& clientId,
                      const QString& deviceId, const std::vector<QuoteLine>& lines, const std::optional<QString>& notes,
                      const QString& quoteId, const QString& userId);

    /**
     * Passes only while the quote may be edited: throws StateError "La cotización ya no está disponible para
     * editar." when it is gone or no longer open, and QuoteTicketHold's refusal naming the open ticket that
     * charges it. The screens ask before they let the user change anything; updateQuote() asks again.
     */
    void requireEditable(const QString& quoteId);

    /** Removes the quote of any status with its lines and the ticket made from it (with the ticket's lines). */
    void remove(const Quote& quote, const QString& deviceId, const QString& userId);

    /**
     * Marks a quote "cancelled" and removes the open ticket made from it, only while it is still open when
     * the write reads it; otherwise does nothing and reports nothing.
     */
    void cancel(const Quote& quote);

    /**
     * The open ticket "Cotización " + folio that charges the quote: an existing one (of any device) as it is,
     * else a new one of the device with one line per product and price (quantities summed) and its total
     * frozen at the quote's. Throws StateError "La cotización ya no está disponible para convertir.",
     * "La cotización no contiene productos.", "La cotización contiene un producto inválido.", "Un producto de
     * la cotización ya no existe.", and the ticket's stock refusal; a failure leaves no ticket.
     */
    Ticket convertToTicket(const Quote& quote, const QString& deviceId, const QString& userId);

    /** The 100 newest quotes, newest first. */
    std::vector<Quote> watchAll();
    /** The quote's lines in the order they were stored. */
    std::vector<QuoteItem> watchItems(const QString& quoteId);
    /** The tables watchAll() reads. */
    static QSet<QString> quotesTables() { return {QStringLiteral("quotes")}; }
    /** The tables watchItems() reads. */
    static QSet<QString> itemsTables() { return {QStringLiteral("quote_items")}; }

    /**
     * The amount of one line in cents: unit price × quantity, halves away from zero. Throws the refusals of
     * EntryBounds::requireLineAmount for a quantity, an amount or a price past the largest one.
     */
    static qint64 lineAmountCents(double quantity, qint64 unitPriceCents);
    /**
     * The total that a quote of @p lines stores: their amounts summed, cash-rounded as @p rounding says.
     * Throws the refusals of lineAmountCents(), and ArgumentError (CheckedCents::tooLargeMessage()) when
     * the sum passes the largest amount, which no ticket made from the quote could charge.
     */
    static qint64 totalCents(const std::vector<QuoteLine>& lines, const std::optional<AutoRoundingConfig>& rounding);

private:
    QString _claimFolio(const QString& deviceId);
    std::optional<Quote> byId(const QString& quoteId);
    /** The open ticket made from the quote, on any device. */
    std::optional<Ticket> openTicketOf(const QString& quoteId);
    /**
     * @p lines as they are stored: a near-whole quantity of a piece as the whole number it stands for, a
     * product a merge retired as the live end of its merges (MergeChain). Throws the refusals of
     * SaleQuantityRule::requireSaleLine for a line the till could not sell: a fraction of a product sold by the
     * piece, or a priced line whose amount rounds to $0.00; StateError for a chain that ends on an archived or
     * deleted product.
     */
    std::vector<QuoteLine> sellableLines(const std::vector<QuoteLine>& lines);
    void insertLines(const QString& quoteId, const std::vector<QuoteLine>& lines);
    /** Deletes the tickets made from the quote and their lines. */
    void removeLinkedTickets(const QString& quoteId);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
    TicketRepository& _tickets;
};

} // namespace korvel
