/*
 * Charges a sale for a remote register, from the request to the receipt data. The sale comes from
 * a stored ticket or from the lines sent; both become one cart, so the total and the payment split
 * are worked out the same way for either. The write then branches again, because a ticket is
 * charged by its id and loose lines by their content. The checks made here come before the write,
 * so a refusal by one of them leaves no sale behind. The receipt is built last, from the sale as
 * the repository answered it. The session service runs all this as a single step on the writer.
 */
#include "lan/register_checkout_action.h"

#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/exchange_rate.h"
#include "korvel_register_shared/sale_line_allocation.h"
#include "korvel_register_shared/sale_payment_allocation.h"
#include "korvel_register_shared/sale_quantity_rule.h"
#include "lan/register_ticket_actions.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/repositories.h"
#include "repositories/sales_repository.h"
#include "repositories/ticket_repository.h"

#include <QHash>

namespace korvel {

namespace {

const QString unavailableProduct = QStringLiteral("Uno de los productos ya no está disponible.");

/** What is being charged: the lines, the ticket's discount and frozen total, and whose sale it is. */
struct RemoteCart
{
    std::vector<CartLine> lines;
    // Set only for a ticket sale; writeSale picks the repository call by it.
    std::optional<Ticket> ticket;
    qint64 discountCents = 0;
    // When set, it is the amount to charge, whatever the lines add up to.
    std::optional<qint64> frozenTotalCents;
    // Taken from the ticket, or from the payload when lines were sent. Having a client makes
    // registerCheckout apply the client-sale rules.
    std::optional<QString> clientId;
};

RemoteCart ticketCart(const RegisterActionContext& context, const QString& ticketId)
{
    const Ticket ticket = RegisterTicketActions::requireTicket(context, ticketId);
    RemoteCart cart {{}, ticket, ticket.discountCents, ticket.frozenTotalCents, ticket.clientId};
    for (const TicketItem& line : context.repositories.tickets().watchItems(ticket.id)) {
        const std::optional<Product> product = context.repositories.products().getById(line.productId);
        if (!product)
            throw KorvelLanException(unavailableProduct);
        // The discount, note and unit price are those kept on the ticket line, beside the product
        // as it is read now.
        cart.lines.push_back({*product, line.quantity, line.discountCents, line.note, line.unitPriceCents});
    }
    return cart;
}

RemoteCart linesCart(const RegisterActionContext& context)
{
    // A missing and an empty client id both mean a sale without a client, so an empty text never
    // reaches the client lookup.
    const QString clientId = context.payload.text(u"clientId").value_or(QString());
    RemoteCart cart {{}, std::nullopt, 0, std::nullopt, clientId.isEmpty() ? std::nullopt : std::optional(clientId)};
    // A missing list gives an empty cart, which registerCheckout refuses, so no separate check is
    // needed here.
    for (const KorvelJsonValue& element : context.payload.list(u"lines").value_or(KorvelJsonArray())) {
        if (!element.isObject())
            continue;
        const LanPayloadReader line(element.toObject());
        const QString productId = line.rawText(u"productId").value_or(QString());
        const double quantity = line.real(u"quantity").value_or(0);
        // Such an entry is skipped, not refused: with one good line and one of quantity 0, the
        // good line alone is sold. The test is written as a negation so that NaN, which compares
        // false with everything, is skipped too. A quantity that could not be read arrives here as
        // 0.
        if (productId.isEmpty() || !(quantity > 0))
            continue;
        const std::optional<Product> product = context.repositories.inventory().productToSell(productId);
        // Unlike an entry that is skipped above, one product that can no longer be sold refuses
        // the whole request, so the customer is not charged for part of the cart.
        if (!product || !product->active || product->archived)
            throw KorvelLanException(unavailableProduct);
        // The lines of a ticket passed this rule when they were added; these are sold as sent, a near-whole
        // quantity of a piece as the whole number it stands for. (Holvane's sales, made offline and replayed
        // through the same checkout, are records, not entries.)
        const double sold = SaleQuantityRule::requireSaleLine(product->unit, product->salePriceCents, quantity);
        // Only the product id and the quantity are taken from what the register sent. Discount,
        // note and unit price stay unset, so a price in the payload has no effect on the sale.
        cart.lines.push_back({*product, sold, 0, std::nullopt, std::nullopt});
    }
    return cart;
}

bool isAcceptedPaymentType(const QString& type)
{
    // A type added here also needs an entry in paymentLabel, or its receipt shows an empty label.
    static const QSet<QString> accepted {QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("mixed"),
                                         QStringLiteral("credit"), QStringLiteral("dollar")};
    return accepted.contains(type);
}

QString paymentLabel(const QString& type)
{
    static const QHash<QString, QString> labels {{QStringLiteral("cash"), QStringLiteral("Efectivo")},
                                                 {QStringLiteral("card"), QStringLiteral("Tarjeta")},
                                                 {QStringLiteral("mixed"), QStringLiteral("Mixto")},
                                                 {QStringLiteral("dollar"), QStringLiteral("Dólares")},
                                                 {QStringLiteral("credit"), QStringLiteral("Crédito")}};
    // An unknown type gives an empty text; registerCheckout has already refused those by the time
    // a receipt is built.
    return labels.value(type);
}

// Splits the total among the means of payment, from the amounts in the payload. The exchange rate
// is the exception: it comes from this side's pricing settings, so the register cannot choose it.
SalePaymentAllocation allocate(const RegisterActionContext& context, const QString& paymentType, qint64 totalCents)
{
    const LanPayloadReader& payload = context.payload;
    const std::optional<qint64> dollarCentsUsd = payload.integer(u"dollarCentsUsd");
    std::optional<qint64> rateMillis;
    const std::optional<ExchangeRate> rate = ExchangeRate::fromSetting(context.pricing.exchangeRate);
    // The rate goes along only when at least one US cent was handed over and the setting gives a
    // usable rate. Dollars without a rate are still passed on as they are, and tryCreate decides
    // whether that is a valid payment.
    if (dollarCentsUsd.value_or(0) >= 1 && rate)
        rateMillis = rate->millis();
    const std::optional<SalePaymentAllocation> allocation
        = SalePaymentAllocation::tryCreate({paymentType, totalCents, payload.integer(u"tenderedCents"),
                                            payload.integer(u"cardAmountCents"), dollarCentsUsd, rateMillis});
    // An empty result means that the amounts do not make a valid payment for this type and total;
    // nothing has been sold yet.
    if (!allocation)
        throw KorvelLanException(QStringLiteral("El cobro no es válido."));
    return *allocation;
}

Sale writeSale(const RegisterActionContext& context, const RemoteCart& cart, const CashRegister& shift,
               const SalePaymentAllocation& allocation)
{
    const RegisterSession& session = context.session;
    SalesRepository& sales = context.repositories.sales();
    // A ticket is charged by its id: the cart's lines are not sent along, having served only for
    // the empty check and the total. The client is not sent either.
    if (cart.ticket) {
        CheckoutTicketRequest request;
        request.setPayment(allocation.handOver());
        request.ticketId = cart.ticket->id;
        request.registerId = shift.id;
        request.deviceId = session.deviceId;
        request.userId = session.userId;
        request.discountTotalCents = cart.discountCents;
        // The same rounding setting that registerCheckout uses to compute a total that is not
        // frozen, so the write is given the terms the payment was split under.
        request.autoRounding = context.pricing.rounding;
        return sales.checkoutTicket(request);
    }
    CheckoutRequest request;
    request.setPayment(allocation.handOver());
    // No ticket stands behind these lines, so the request carries them in full, together with the
    // client. There is no discount to pass: linesCart leaves it at 0.
    request.lines = cart.lines;
    request.registerId = shift.id;
    request.deviceId = session.deviceId;
    request.userId = session.userId;
    request.clientId = cart.clientId;
    request.autoRounding = context.pricing.rounding;
    return sales.checkout(request);
}

KorvelJsonArray receiptItems(const RegisterActionContext& context, const Sale& sale)
{
    const std::vector<SaleItem> items = context.repositories.sales().watchItems(sale.id);
    std::vector<qint64> subtotals;
    // One subtotal per item, in the items' order; the loop below pairs displayed[i] with items[i]
    // and depends on it.
    for (const SaleItem& item : items)
        subtotals.push_back(item.subtotalCents);
    // The shares are worked out from the sale's stored discount and total, so the printed lines
    // follow what was charged and not the raw subtotals.
    const std::vector<qint64> displayed = allocateDisplayedTotals(subtotals, sale.discountTotalCents, sale.totalCents);
    KorvelJsonArray lines;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SaleItem& item = items[i];
        lines.push_back(KorvelJsonObject {
            {QStringLiteral("name"), item.productNameSnapshot},
            {QStringLiteral("quantity"), registerRealJson(item.quantity)},
            {QStringLiteral("unitPriceCents"), displayedUnitPriceCents(displayed[i], item.unitPriceCents, item.quantity)},
            {QStringLiteral("subtotalCents"), displayed[i]},
            {QStringLiteral("regularUnitPriceCents"), optionalJson(item.regularUnitPriceCents)},
            {QStringLiteral("adjustmentLabel"), optionalJson(item.adjustmentLabel)}});
    }
    return lines;
}

KorvelJsonObject receipt(const RegisterActionContext& context, const Sale& sale, const QString& paymentType,
                         const SalePaymentAllocation& allocation)
{
    const std::optional<BusinessProfile> profile = context.repositories.businessProfile().getProfile();
    // A missing profile, a missing name and a name of only spaces all end as an empty text, which
    // the receipt replaces with a default.
    const QString businessName = profile ? profile->businessName.value_or(QString()).trimmed() : QString();
    // A mixed payment adds up its three parts: 5000 in dollars, 3000 by card and 2000 tendered
    // give 10000 cents paid. For the other types the tendered amount alone is the figure.
    const qint64 paid = paymentType == u"mixed"
        ? allocation.dollarAmountCents() + allocation.cardAmountCents() + allocation.tenderedCents()
        : allocation.tenderedCents();
    // The sale's amounts come from the written sale, while the payment figures come from the
    // allocation made before the write.
    return {{QStringLiteral("saleId"), sale.id},
            {QStringLiteral("folio"), sale.folio},
            {QStringLiteral("businessName"), businessName.isEmpty() ? QStringLiteral("Korvel POS") : businessName},
            {QStringLiteral("cashier"), context.session.userName},
            {QStringLiteral("createdAt"), registerDateTimeText(sale.createdAt)},
            {QStringLiteral("subtotalCents"), sale.subtotalCents},
            {QStringLiteral("discountCents"), sale.discountTotalCents},
            {QStringLiteral("totalCents"), sale.totalCents},
            {QStringLiteral("paymentType"), paymentType},
            {QStringLiteral("paidCents"), paid},
            {QStringLiteral("changeCents"), allocation.changeCents()},
            {QStringLiteral("cashAmountCents"), allocation.cashAmountCents()},
            {QStringLiteral("cardAmountCents"), allocation.cardAmountCents()},
            {QStringLiteral("dollarAmountCents"), allocation.dollarAmountCents()},
            {QStringLiteral("dollarCentsUsd"), optionalJson(allocation.dollarCentsUsd())},
            {QStringLiteral("exchangeRateMillis"), optionalJson(allocation.exchangeRateMillis())},
            {QStringLiteral("paymentLabel"), paymentLabel(paymentType)},
            {QStringLiteral("items"), receiptItems(context, sale)}};
}

} // namespace

KorvelJsonObject registerCheckout(const RegisterActionContext& context)
{
    // The shift is looked up by the session's device, not by anything the request says, and the
    // sale is booked on it.
    const std::optional<CashRegister> shift
        = context.repositories.cashRegisters().openRegister(context.session.deviceId);
    if (!shift)
        throw KorvelLanException(RegisterMessages::noOpenShift());
    const QString ticketId = context.payload.rawText(u"ticketId").value_or(QString());
    // A ticket id wins: when one is given, any lines in the same payload are not read.
    const RemoteCart cart = ticketId.isEmpty() ? linesCart(context) : ticketCart(context, ticketId);
    if (cart.lines.empty())
        throw KorvelLanException(QStringLiteral("El ticket está vacío."));
    const QString paymentType = context.payload.rawText(u"paymentType").value_or(QString());
    if (!isAcceptedPaymentType(paymentType))
        throw KorvelLanException(QStringLiteral("Método de pago no soportado."));

    qint64 subtotal = 0;
    // The sum is checked at each step, so an overflow throws instead of wrapping into a wrong
    // total. Lines of 1250 and 3000 cents make 4250.
    for (const CartLine& line : cart.lines)
        subtotal = CheckedCents::addOrThrow(subtotal, line.subtotalCents());
    // A frozen total replaces the computed one: with 4000 frozen, lines worth 4250 are charged at
    // 4000. The argument of value_or is evaluated in either case, so payableTotalCents runs for a
    // frozen ticket too.
    const qint64 total = cart.frozenTotalCents.value_or(
        payableTotalCents(subtotal, cart.discountCents, context.pricing.rounding));
    const SalePaymentAllocation allocation = allocate(context, paymentType, total);
    // Credit and client sales follow the same rules as on this register's own screens.
    if (paymentType == u"credit" || cart.clientId)
        requireClientSale(context, cart.clientId);
    // From here on the sale exists; the refusals above must stay ahead of this call.
    const Sale sale = writeSale(context, cart, *shift, allocation);
    return receipt(context, sale, paymentType, allocation);
}

} // namespace korvel
