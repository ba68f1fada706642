#pragma once

#include "database/tables/products_table.h"
#include "database/tables/sale_modes_table.h"
#include "database/tables/ticket_items_table.h"

#include <QString>
#include <optional>
#include <vector>

namespace korvel {

class Repositories;

/**
 * The selling screen's additions of a product to the open ticket that need no question to the cashier,
 * done in one call on the database worker so that a scan costs one round trip. What does need a
 * question (the sale mode picker, the bulk dialog) comes back as the next step for the screen.
 */
class TicketAdditions
{
public:
    enum class Step
    {
        NotFound, ///< no product by that code or name
        Added, ///< the line is on the ticket
        Inactive, ///< the product is switched off
        PickSaleMode, ///< sale modes exist and none settles the line by itself
        AskBulkQuantity, ///< a bulk unit without sale modes
    };

    struct Outcome
    {
        Step step = Step::NotFound;
        std::optional<Product> product;
        /** The product's "piece", "weight", "amount" and "preset" modes in their order. */
        std::vector<SaleMode> modes;
        std::optional<TicketItem> line;
        /**
         * Said to the cashier when the product's stored modes include some that cannot sell it (a presentation
         * that works out a fraction of a piece, a sale by amount of a product sold by the piece): they are left
         * out, the product sells by its other modes or by the piece, and the message names them to correct.
         */
        std::optional<QString> modesToCorrect;
    };

    /**
     * Looks the text up with findByCode, else takes the best active match of the product search (the
     * first result the screen shows for it), and adds the product when that needs no question.
     */
    static Outcome addByCodeOrName(Repositories& r, const QString& ticketId, const QString& text);
    /**
     * What a scanner sent: the product whose code (barcode, extra code or internal code) it is, exactly,
     * added as addChosen does; NotFound when no product has that code, whatever names or codes contain it.
     */
    static Outcome addByCode(Repositories& r, const QString& ticketId, const QString& code);
    /**
     * Adds a product already chosen (a search match), when that needs no question. Throws the refusal of
     * TicketRepository::ensureNotTopUp for a top-up product.
     */
    static Outcome addChosen(Repositories& r, const QString& ticketId, const Product& product);
    /** The modes of the sale mode picker and of the first-mode rule, in their order. */
    static std::vector<SaleMode> sellingModes(Repositories& r, const QString& productId);
};

} // namespace korvel
