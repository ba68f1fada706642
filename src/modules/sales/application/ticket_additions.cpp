#include "modules/sales/application/ticket_additions.h"

#include "core/sales/sale_mode_math.h"
#include "korvel_register_shared/bulk_unit.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"
#include "repositories/ticket_repository.h"

namespace korvel {

std::vector<SaleMode> TicketAdditions::sellingModes(Repositories& r, const QString& productId)
{
    std::vector<SaleMode> kept;
    for (const SaleMode& mode : r.products().saleModes(productId)) {
        if (mode.modeType == u"piece" || mode.modeType == u"weight" || mode.modeType == u"amount"
            || mode.modeType == u"preset")
            kept.push_back(mode);
    }
    return kept;
}

TicketAdditions::Outcome TicketAdditions::addByCodeOrName(Repositories& r, const QString& ticketId, const QString& text)
{
    std::optional<Product> product = r.products().findByCode(text);
    if (!product) {
        for (Product& match : r.products().search(text)) {
            if (match.active) {
                product = std::move(match);
                break;
            }
        }
    }
    if (!product)
        return {};
    return addChosen(r, ticketId, *product);
}

TicketAdditions::Outcome TicketAdditions::addChosen(Repositories& r, const QString& ticketId, const Product& product)
{
    r.tickets().ensureNotTopUp(product);
    Outcome outcome;
    outcome.product = product;
    if (!product.active) {
        outcome.step = Step::Inactive;
        return outcome;
    }
    outcome.modes = sellingModes(r, product.id);
    if (!outcome.modes.empty()) {
        // The first mode that settles a line by itself (a presentation, one weight step) is sold at once.
        for (const SaleMode& mode : outcome.modes) {
            if (const std::optional<SaleModeLine> line = SaleModeMath::resolveDefault(mode, product.salePriceCents)) {
                SaleModeLineOptions options;
                options.note = mode.label;
                outcome.line
                    = r.tickets().addSaleModeLine(ticketId, product, line->unitPriceCents, line->quantity, options);
                outcome.step = Step::Added;
                return outcome;
            }
        }
        outcome.step = Step::PickSaleMode;
        return outcome;
    }
    if (isBulkUnit(product.unit)) {
        outcome.step = Step::AskBulkQuantity;
        return outcome;
    }
    outcome.line = r.tickets().addProduct(ticketId, product, 1);
    outcome.step = Step::Added;
    return outcome;
}

} // namespace korvel
