/*
 * Adds a product to a ticket or reports what must be settled first. Code and name lookups both end
 * in addChosen(), which checks in a fixed order: top-up refusal, inactive product, sale modes,
 * bulk unit, single piece. A line is added only on the paths that end in Step::Added; the other
 * steps return without one and leave the next move to the caller.
 */
#include "modules/sales/application/ticket_additions.h"

#include "core/catalog/product_display.h"
#include "core/sales/sale_mode_math.h"
#include "core/sales/sale_mode_unit_rule.h"
#include "korvel_register_shared/bulk_unit.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"
#include "repositories/ticket_repository.h"

#include <algorithm>

namespace korvel {

namespace {

QString modesToCorrectMessage(const QString& productName, const QStringList& modes)
{
    return QStringLiteral("Corrige en Productos ") + (modes.size() == 1 ? QStringLiteral("el modo de venta ")
                                                                         : QStringLiteral("los modos de venta "))
        + modes.join(QStringLiteral(", ")) + QStringLiteral(" de «") + productName
        + QStringLiteral("»: no da piezas enteras. Se vende por pieza.");
}

} // namespace

std::vector<SaleMode> TicketAdditions::sellingModes(Repositories& r, const QString& productId)
{
    std::vector<SaleMode> kept;
    // A mode of any other type is dropped silently: addChosen() judges only what this returns, so
    // such a mode never appears in the message to correct.
    for (const SaleMode& mode : r.products().saleModes(productId)) {
        if (mode.modeType == u"piece" || mode.modeType == u"weight" || mode.modeType == u"amount"
            || mode.modeType == u"preset")
            kept.push_back(mode);
    }
    return kept;
}

TicketAdditions::Outcome TicketAdditions::addByCodeOrName(Repositories& r, const QString& ticketId, const QString& text)
{
    // Any step except NotFound ends the lookup, so an inactive product that owns this code is
    // reported as Inactive and not replaced by a product with a similar name.
    if (Outcome byCode = addByCode(r, ticketId, text); byCode.step != Step::NotFound)
        return byCode;
    // Inactive matches are passed over, so the name search ends in an active product or in
    // NotFound.
    for (Product& match : r.products().search(text)) {
        if (match.active)
            return addChosen(r, ticketId, match);
    }
    return {};
}

TicketAdditions::Outcome TicketAdditions::addByCode(Repositories& r, const QString& ticketId, const QString& code)
{
    const std::optional<Product> product = r.products().findByCode(code);
    if (!product)
        return {};
    return addChosen(r, ticketId, *product);
}

TicketAdditions::Outcome TicketAdditions::addChosen(Repositories& r, const QString& ticketId, const Product& product)
{
    // This comes before anything is added, so a refusal leaves as an exception and the caller gets
    // no Outcome.
    r.tickets().ensureNotTopUp(product);
    Outcome outcome;
    outcome.product = product;
    if (!product.active) {
        outcome.step = Step::Inactive;
        return outcome;
    }
    QStringList unsellable;
    for (SaleMode& mode : sellingModes(r, product.id)) {
        // Sellable modes move into the outcome; the others leave only their names for the message,
        // so neither the default rule below nor the picker can use them.
        if (SaleModeUnitRule::sellsAtTill(mode, product.unit, product.salePriceCents))
            outcome.modes.push_back(std::move(mode));
        else
            unsellable.append(QStringLiteral("«") + SaleModeUnitRule::modeName(mode.label, mode.modeType)
                              + QStringLiteral("»"));
    }
    // Modes are cleared only for a product that had an unsellable one. Left with just "piece", it
    // goes on to the unit check below; a product that had "piece" alone from the start keeps it
    // and enters the mode loop.
    if (!unsellable.isEmpty()) {
        outcome.modesToCorrect = modesToCorrectMessage(ProductDisplayName::displayName(product), unsellable);
        // Without them the picker may have nothing to offer ("piece" takes no row): the product sells as one
        // without modes.
        if (std::none_of(outcome.modes.begin(), outcome.modes.end(),
                         [](const SaleMode& mode) { return mode.modeType != u"piece"; }))
            outcome.modes.clear();
    }
    if (!outcome.modes.empty()) {
        // The first mode that settles a line by itself (a presentation, one weight step) is sold at once.
        for (const SaleMode& mode : outcome.modes) {
            // Modes are tried in order and the first that resolves wins, even if a later one would
            // resolve too. Its label becomes the note of the line.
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
    // Reached only without usable modes. A bulk unit returns here because the default of 1 below
    // is meant for products sold by the piece.
    if (isBulkUnit(product.unit)) {
        outcome.step = Step::AskBulkQuantity;
        return outcome;
    }
    outcome.line = r.tickets().addProduct(ticketId, product, 1);
    outcome.step = Step::Added;
    return outcome;
}

} // namespace korvel
