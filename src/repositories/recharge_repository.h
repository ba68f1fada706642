#pragma once

#include "database/tables/categories_table.h"
#include "database/tables/products_table.h"
#include "database/tables/recharge_amounts_table.h"
#include "database/tables/ticket_items_table.h"
#include "repositories/repository_context.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class CategoryRepository;
class InventoryRepository;
class ProductRepository;
class SqlConnection;
class TicketRepository;

/** The ticket lines one top-up sale wrote or merged into. */
struct RechargeSaleLines
{
    /** The "Saldo de recargas" line at the face value. */
    TicketItem credit;
    /** The "Comisión de recarga" line; none when the amount carries no commission. */
    std::optional<TicketItem> commission;
};

/**
 * Books phone top-ups: the list of amounts on offer (face value, commission charged to the customer,
 * rebate the credit dealer grants) and the sale of one amount as ticket lines plus the decrease of the
 * shop's prepaid credit, kept as the stock of the product "RECARGA-SALDO". Nothing is sent anywhere:
 * the top-up itself is made at the dealer's terminal.
 *
 * The two top-up products and their category "Recargas" are made on the first sale that needs them.
 * Amounts are never deleted, only switched off; their face value never changes.
 *
 * The watch...() reads are the queries of live lists: a screen runs them again when one of
 * watchedTables() changes.
 */
class RechargeRepository
{
public:
    RechargeRepository(const RepositoryContext& context, CategoryRepository& categories, ProductRepository& products,
                       TicketRepository& tickets, InventoryRepository& inventory);

    /**
     * Books one top-up of @p amount on the ticket: a credit line at the face value and, with a
     * commission, a commission line (each quantity 1, step 0, merging into a line of the same price),
     * then takes RechargeMath::balanceImpactPesos of the credit, moved as @p userId on @p deviceId.
     * Lines and credit move are all or nothing: InsufficientInventoryException when the credit would
     * fall below zero leaves the ticket as it was. The top-up products (and their category) are made
     * first and stay, so the prepaid credit can be loaded into a product that exists.
     */
    RechargeSaleLines sell(const QString& ticketId, const RechargeAmount& amount, const QString& deviceId,
                           const QString& userId);

    /**
     * A new active amount at the end of the list. Throws ArgumentError for a face value not above zero,
     * a negative commission or rebate, or any of the three past the largest amount (EntryBounds).
     */
    RechargeAmount createAmount(qint64 amountCents, qint64 commissionCents, qint64 dealerRebateCents);
    /**
     * Changes commission and rebate; the face value stays. Throws ArgumentError for a negative value or
     * one past the largest amount (EntryBounds).
     */
    void updateAmount(const RechargeAmount& amount, qint64 commissionCents, qint64 dealerRebateCents);
    /** Switches an amount on or off. */
    void setActive(const RechargeAmount& amount, bool active);

    /** Every amount, by sort order. */
    std::vector<RechargeAmount> watchAmounts();
    /** The active amounts, by sort order: what the selling screen offers. */
    std::vector<RechargeAmount> watchActiveAmounts();
    /** The tables the watch...() reads use. */
    static QSet<QString> watchedTables();

private:
    struct TopUpProduct
    {
        QString code;
        QString name;
        QString unit;
        QString itemType;
    };
    static TopUpProduct creditProduct();
    static TopUpProduct commissionProduct();

    Product _findOrCreateProduct(const TopUpProduct& product);
    QString _topUpCategoryId();
    SqlConnection& db();

    const RepositoryContext& _context;
    CategoryRepository& _categories;
    ProductRepository& _products;
    TicketRepository& _tickets;
    InventoryRepository& _inventory;
};

} // namespace korvel
