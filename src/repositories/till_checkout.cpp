#include "repositories/till_checkout.h"

#include "korvel_errors/korvel_error.h"
#include "repositories/repositories.h"
#include "repositories/sales_repository.h"
#include "repositories/ticket_repository.h"

namespace korvel {

TillCheckout TillCheckout::charge(Repositories& repositories, const CheckoutTicketRequest& request)
{
    return repositories.database().connection().transaction([&] {
        TillCheckout charged {repositories.sales().checkoutTicket(request), std::nullopt};
        try {
            charged.next = repositories.tickets().create(request.deviceId, request.userId);
        } catch (const KorvelError&) {
            // The sale stands without it: the till tries again on its own and says so if it fails.
        }
        return charged;
    });
}

} // namespace korvel
