/*
 * Checks how a sale is paid and splits its total into cash, card, dollar and other parts, with
 * what was tendered and the change. tryCreate() refuses bad input by returning nothing: it first
 * applies the checks common to all payment types, then converts dollars to pesos, and then lets
 * the branch of the payment type fill the result. handOver() turns that result into optional
 * fields, leaving out the parts that are zero.
 */
#include "korvel_register_shared/sale_payment_allocation.h"

#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/exchange_rate.h"

namespace korvel {

namespace {

bool isNegative(const std::optional<qint64>& value)
{
    return value && *value < 0;
}

// Makes a zero part absent, so that "not used" has a single form in what is handed over.
std::optional<qint64> presentWhenPositive(qint64 value)
{
    return value >= 1 ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<SalePaymentAllocation> SalePaymentAllocation::tryCreate(const Input& input)
{
    // A sale of zero or less has no allocation under any payment type.
    if (input.totalCents <= 0)
        return std::nullopt;
    if (isNegative(input.cashReceivedCents) || isNegative(input.cardAmountCents) || isNegative(input.dollarCentsUsd)
        || isNegative(input.exchangeRateMillis))
        return std::nullopt;
    // Every amount entered stays inside the bound, so no change or sum below can wrap.
    for (const std::optional<qint64>& amount : {std::optional<qint64>(input.totalCents), input.cashReceivedCents,
                                                input.cardAmountCents, input.dollarCentsUsd})
        if (amount && !EntryBounds::isAcceptedAmount(*amount))
            return std::nullopt;

    const qint64 total = input.totalCents;
    const qint64 card = input.cardAmountCents.value_or(0);
    const qint64 dollars = input.dollarCentsUsd.value_or(0);
    const qint64 rate = input.exchangeRateMillis.value_or(0);
    // Dollars and their rate are only accepted together; both missing or both zero is fine. This
    // holds for every payment type, even those that do not use them.
    if ((dollars >= 1 && rate == 0) || (rate >= 1 && dollars == 0))
        return std::nullopt;
    // Without dollars the worth is 0 and no conversion is made; a conversion that gives nothing
    // refuses the payment.
    const std::optional<qint64> dollarsWorth = input.dollarCentsUsd ? ExchangeRate::pesosOf(dollars, rate) : 0;
    if (!dollarsWorth)
        return std::nullopt;
    const qint64 usdPesos = *dollarsWorth;
    // The rate is not bounded above, so the converted amount needs its own check before it enters
    // any sum.
    if (!EntryBounds::isAcceptedAmount(usdPesos))
        return std::nullopt;

    SalePaymentAllocation result;
    result._paymentType = input.paymentType;
    const QString& type = input.paymentType;
    if (type == u"cash") {
        if (!input.cashReceivedCents || *input.cashReceivedCents < total)
            return std::nullopt;
        // The cash part is what the sale keeps, not what was handed over; the difference is the
        // change.
        result._cashAmountCents = total;
        result._tenderedCents = *input.cashReceivedCents;
        result._changeCents = *input.cashReceivedCents - total;
    } else if (type == u"card") {
        // Card pays the exact total, whatever card amount was entered, so there is no change.
        result._cardAmountCents = total;
        result._tenderedCents = total;
    } else if (type == u"dollar") {
        if (!input.dollarCentsUsd || !input.exchangeRateMillis || usdPesos < total)
            return std::nullopt;
        // Change is counted in pesos: dollars worth 1800 for a total of 1500 give a dollar part of
        // 1500, 1800 tendered and 300 change.
        result._dollarAmountCents = total;
        result._dollarCentsUsd = input.dollarCentsUsd;
        result._exchangeRateMillis = input.exchangeRateMillis;
        result._tenderedCents = usdPesos;
        result._changeCents = usdPesos - total;
    } else if (type == u"mixed") {
        const qint64 cashReceived = input.cashReceivedCents.value_or(0);
        // Amounts typed or sent by a peer: their sum must not wrap past the total.
        const std::optional<qint64> notCash = CheckedCents::add(card, usdPesos);
        // Card and dollars may not pass the total, so in a mixed payment change only ever comes
        // out of the cash.
        if (!notCash || *notCash > total)
            return std::nullopt;
        // Cash covers what is left: a total of 1000 with 300 by card and 200 in dollars leaves
        // 500, and 600 received gives 100 change. It can be 0 when the others cover everything.
        const qint64 cashPart = total - *notCash;
        if (cashReceived < cashPart)
            return std::nullopt;
        result._cashAmountCents = cashPart;
        result._cardAmountCents = card;
        result._dollarAmountCents = usdPesos;
        // A zero entered for dollars or rate is stored as absent, unlike in the dollar branch,
        // where the total check rules zero out.
        result._dollarCentsUsd = presentWhenPositive(dollars);
        result._exchangeRateMillis = presentWhenPositive(rate);
        result._tenderedCents = cashReceived;
        result._changeCents = cashReceived - cashPart;
    } else if (type == u"other" || type == u"credit") {
        // Both kinds put the whole total in the same part; only the label set in handOver() tells
        // them apart.
        result._otherAmountCents = total;
        result._tenderedCents = total;
    } else {
        // An unknown payment type is refused rather than stored without any part.
        return std::nullopt;
    }
    return result;
}

SalePaymentHandOver SalePaymentAllocation::handOver(const std::optional<QString>& typedOtherLabel) const
{
    SalePaymentHandOver parts;
    parts.paymentType = _paymentType;
    parts.cashAmountCents = presentWhenPositive(_cashAmountCents);
    parts.cardAmountCents = presentWhenPositive(_cardAmountCents);
    parts.otherAmountCents = presentWhenPositive(_otherAmountCents);
    parts.dollarAmountCents = presentWhenPositive(_dollarAmountCents);
    parts.dollarCentsUsd = _dollarCentsUsd;
    parts.exchangeRateMillis = _exchangeRateMillis;
    // Only payments that can give change report tendered and change, and here a change of 0 is
    // kept as 0. For the other types the tendered amount merely repeats the total, so it is left
    // out.
    if (_paymentType == u"cash" || _paymentType == u"mixed" || _paymentType == u"dollar") {
        parts.tenderedCents = _tenderedCents;
        parts.changeCents = _changeCents;
    }
    // Credit always takes its fixed label and ignores the typed one; only "other" uses what was
    // typed, which may be nothing.
    if (_paymentType == u"credit")
        parts.otherLabel = QStringLiteral("Crédito");
    else if (_paymentType == u"other")
        parts.otherLabel = typedOtherLabel;
    return parts;
}

} // namespace korvel
