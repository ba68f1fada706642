#include "repositories/till_checkout.h"

#include "repositories/repositories.h"
#include "repositories/sales_repository.h"
#include "repositories/ticket_repository.h"

namespace korvel {

TillCheckout TillCheckout::charge(Repositories& repositories, const CheckoutTicketRequest& request)
{
    return repositories.database().connection().transaction([&] {
        Sale sale = repositories.sales().checkoutTicket(request);
        return TillCheckout {std::move(sale), repositories.tickets().create(request.deviceId, request.userId)};
    });
}

} // namespace korvel
