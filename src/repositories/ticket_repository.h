#pragma once

#include "database/tables/products_table.h"
#include "database/tables/ticket_items_table.h"
#include "database/tables/tickets_table.h"
#include "repositories/repository_context.h"
#include "repositories/stock_place.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class AuditLogRepository;
class BusinessProfileRepository;
class InventoryRepository;
class KorvelDatabase;

/** The optional inputs of TicketRepository::addSaleModeLine. */
struct SaleModeLineOptions
{
    /** Goes into the line's name snapshot as " (note)"; the line itself carries no note. */
    std::optional<QString> note;
    /** The plus and minus keys' step; the quantity itself when absent. */
    std::optional<double> quantityStep;
    /** Skips the stock check (contingency and remote registers that sell beyond stock). */
    bool allowNegativeInventory = false;
};

/**
 * The open tickets of each device: parked carts with numbered, optionally named tickets whose lines
 * merge by product, are checked against stock over the whole ticket (or the product's shared family),
 * and price themselves with the product's wholesale threshold or automatic promotion. A line sold at a
 * presentation's price (a "preset" sale mode) and a top-up line keep their unit price instead.
 *
 * The touch rule: every change of a ticket's lines or client sets its updatedAt and clears its frozen
 * total, in the same transaction as the change. Tickets are numbered per device.
 *
 * The watch...() reads are the queries of live lists: a screen runs them again when one of
 * watchedTables() changes.
 */
class TicketRepository
{
public:
    /**
     * Without @p inventory the stock check is skipped; it is also skipped while @p businessProfile says
     * that sales do not track stock, so a ticket takes what checkout can sell.
     */
    TicketRepository(const RepositoryContext& context, AuditLogRepository& auditLog,
                     BusinessProfileRepository& businessProfile, InventoryRepository* inventory = nullptr);

    /** An open ticket of the device numbered after its highest one; the name is stored as given. */
    Ticket create(const QString& deviceId, const QString& userId, const std::optional<QString>& name = std::nullopt);
    /** The device's oldest open ticket, else a new unnamed one. */
    Ticket ensureActive(const QString& deviceId, const QString& userId);

    /** The device's open tickets, oldest first. */
    std::vector<Ticket> watchOpen(const QString& deviceId);
    /** One ticket, or nothing once it is gone. */
    std::optional<Ticket> watchOne(const QString& ticketId);
    /** The ticket's lines, oldest first. */
    std::vector<TicketItem> watchItems(const QString& ticketId);
    /** The tables the watch...() reads use. */
    static QSet<QString> watchedTables();

    /*
     * Every line written names the live end of the product's merges (MergeChain): a product a merge retired
     * is added as the product it went to, at that product's price, and a line of a chain that ends on an
     * archived or deleted product is refused with its StateError. Lines added before a merge keep naming the
     * duplicate; they are checked as the kept product and sold as it (SalesRepository::checkout).
     */

    /**
     * Adds @p quantity of the product at its sale price, merging into the ticket's line of the product
     * whatever its price, then prices the line automatically. The step defaults to one piece for a product sold
     * by the piece (SaleQuantityRule::pieceStep), else to 1 for a quantity of exactly 1, else 0. Throws
     * ArgumentError for a quantity that is not finite above zero,
     * InsufficientInventoryException when the ticket would hold more than the stock, StateError when the
     * product has several lines on the ticket, and ArgumentError for a top-up product (see ensureNotTopUp).
     * A quantity of a product sold by the piece is held to SaleQuantityRule::requireSaleLine and stored as
     * the whole number it stands for. A failure leaves the ticket unchanged.
     */
    TicketItem addProduct(const QString& ticketId, const Product& named, double quantity,
                          std::optional<double> quantityStep = std::nullopt);

    /**
     * Adds a line at an explicit unit price, merging only into the product's line of the same price (which
     * is then priced automatically; a new line is not). Throws ArgumentError "La cantidad o el precio son
     * inválidos.", the refusal of SaleQuantityRule::requireFitsUnit for a fraction of a product sold by the
     * piece (a near-whole quantity is stored whole), the stock failure, or StateError when two lines share
     * the price.
     */
    TicketItem addSaleModeLine(const QString& ticketId, const Product& named, qint64 unitPriceCents, double quantity,
                               const SaleModeLineOptions& options = {});

    /**
     * Throws ArgumentError "Las recargas se venden con F9." for the two top-up products: a top-up enters a
     * ticket only through RechargeRepository::sell, which also takes the prepaid credit.
     */
    void ensureNotTopUp(const Product& product);

    /**
     * Replaces the line's quantity (a quantity not above zero becomes the line's step, or 1) after a stock
     * check that counts it in place of the old one, then prices the line automatically. Throws StateError
     * when the line's product no longer exists and the refusals of SaleQuantityRule::requireSaleLine (whose
     * whole number is what is stored).
     */
    void setQuantity(const TicketItem& line, double quantity);
    /**
     * Moves the line's quantity by @p steps of its step, from the quantity it has now (not the one a screen
     * last showed), as setQuantity. Throws StateError when the line is no longer on the ticket.
     */
    void stepQuantity(const QString& lineId, int steps);

    /**
     * Sets price and discount by hand; the note is cleared with @p clearNote, kept when @p note is absent
     * and replaced otherwise. No stock check, no automatic pricing.
     */
    void setLine(const TicketItem& line, qint64 unitPriceCents, qint64 discountCents,
                 const std::optional<QString>& note, bool clearNote = false);

    void removeItem(const TicketItem& line);
    /** Ties the ticket to a client, or frees it with nothing. The client is not looked up. */
    void setClient(const QString& ticketId, const std::optional<QString>& clientId);
    /** The trimmed name, or none for a blank one. Keeps the frozen total. */
    void rename(const Ticket& ticket, const std::optional<QString>& name);
    /** Ties the ticket to the quote it came from and freezes its total at the quote's. */
    void linkQuote(const QString& ticketId, qint64 frozenTotalCents, const QString& sourceQuoteId);
    /** Parks the ticket for good with its lines, frees its quote, and writes the audit row. */
    void archive(const Ticket& ticket, const QString& deviceId, const std::optional<QString>& reason,
                 const QString& userId);
    /** Deletes a ticket without lines; StateError when it has any. */
    void deleteEmpty(const Ticket& ticket);
    bool isEmpty(const QString& ticketId);

private:
    qint64 _nextTicketNumber(const QString& deviceId);
    void _ensureAvailable(const QString& ticketId, const Product& product, double quantity,
                          const std::optional<QString>& replacingItemId = std::nullopt,
                          bool allowNegativeInventory = false);
    /** What the ticket's lines but @p replacingItemId already take of the stock counted at @p place. */
    double takenOnTicket(const QString& ticketId, const StockPlace& place, const QString& replacingItemId);
    void _touch(const QString& ticketId);
    /** Throws ArgumentError when the ticket's lines no longer add up to an amount that may be charged. */
    void _requireAcceptedTotal(const QString& ticketId);
    TicketItem _applyAutomaticPricing(const TicketItem& line);

    std::optional<TicketItem> itemById(const QString& itemId);
    TicketItem requireItem(const QString& itemId);
    std::optional<TicketItem> singleLine(const QString& sql, const SqlArgs& args);
    void insertLine(const TicketItemsCompanion& line);
    TicketItem addToLine(const TicketItem& line, double quantity);

    const RepositoryContext& _context;
    KorvelDatabase& _database;
    AuditLogRepository& _auditLog;
    BusinessProfileRepository& _businessProfile;
    InventoryRepository* _inventory;
};

} // namespace korvel
