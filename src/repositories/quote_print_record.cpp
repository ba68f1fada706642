/*
 * Gathers what a quote's printout needs from several repositories, then lays it out as ticket
 * data. read() does the database work and ticketData() uses only the record it filled, so the
 * layout needs no connection.
 */
#include "repositories/quote_print_record.h"

#include "korvel_register_shared/sale_line_allocation.h"
#include "repositories/business_profile_repository.h"
#include "repositories/quote_repository.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"

namespace korvel {

QuotePrintRecord QuotePrintRecord::read(Repositories& repositories, const Quote& quote)
{
    QuotePrintRecord record;
    record.quote = quote;
    record.items = repositories.quotes().watchItems(quote.id);
    // A missing user or profile is no error: the name stays unset and ticketData() prints its
    // substitute.
    if (const std::optional<User> user = repositories.users().getById(quote.createdBy))
        record.cashierName = user->name;
    if (const std::optional<BusinessProfile> profile = repositories.businessProfile().getProfile())
        record.businessName = profile->businessName;
    return record;
}

ThermalTicketData QuotePrintRecord::ticketData() const
{
    std::vector<qint64> subtotals;
    subtotals.reserve(items.size());
    for (const QuoteItem& item : items)
        subtotals.push_back(item.subtotalCents);
    // The result is read by the same index as items, so subtotals must hold one entry per line in
    // the same order.
    const std::vector<qint64> amounts = allocateDisplayedTotals(subtotals, 0, quote.totalCents);

    ThermalTicketData data;
    // Trimmed before the check, so a name of only spaces counts as blank too.
    const QString business = businessName.value_or(QString()).trimmed();
    data.businessName = business.isEmpty() ? QStringLiteral("Korvel POS") : business;
    data.folio = quote.folio;
    data.cashierName = cashierName.value_or(QStringLiteral("-"));
    // The printed hour follows the time zone of the machine that runs this.
    data.dateText = quote.createdAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    for (size_t i = 0; i < items.size(); ++i) {
        const QuoteItem& item = items[i];
        data.items.append({item.productNameSnapshot, item.quantity,
                           displayedUnitPriceCents(amounts[i], item.unitPriceCents, item.quantity), amounts[i],
                           std::nullopt, std::nullopt});
    }
    data.totalCents = quote.totalCents;
    data.subtitle = QStringLiteral("COTIZACIÓN");
    data.showPayment = false;
    return data;
}

} // namespace korvel
