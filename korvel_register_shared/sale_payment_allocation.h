#pragma once

#include <QString>
#include <optional>

namespace korvel {

/**
 * The payment parts of a sale as checkout receives them: each amount present only when it is 1 or more,
 * tendered and change only for payments that hand money back, and the other label of credit and
 * "other" payments. Amounts in cents of pesos; dollarCentsUsd in US cents; exchangeRateMillis in
 * thousandths of a peso per dollar. The checkout requests are built on it, so the parts an allocation
 * hands over are the very fields the sales repository checks and stores (absent parts as NULL).
 */
struct SalePaymentHandOver
{
    /** "cash", "card", "mixed", "other", "credit" or "dollar". */
    QString paymentType;
    std::optional<qint64> cashAmountCents;
    std::optional<qint64> cardAmountCents;
    std::optional<qint64> otherAmountCents;
    std::optional<qint64> dollarAmountCents;
    std::optional<QString> otherLabel;
    std::optional<qint64> dollarCentsUsd;
    std::optional<qint64> exchangeRateMillis;
    std::optional<qint64> tenderedCents;
    std::optional<qint64> changeCents;

    /** Replaces the payment parts of whatever is built on them (a checkout request) with @p parts. */
    void setPayment(const SalePaymentHandOver& parts) { *this = parts; }

    bool operator==(const SalePaymentHandOver&) const = default;
};

/**
 * The one rule set that turns a cashier's payment entry into the amounts stored on a sale, or refuses
 * it. Immutable; built only by tryCreate(). Amounts are integer cents of pesos unless named otherwise.
 */
class SalePaymentAllocation
{
public:
    /** What the cashier entered. Absent card, dollar and rate inputs count as 0. */
    struct Input
    {
        /** "cash", "card", "mixed", "other", "credit" or "dollar". */
        QString paymentType;
        /** The amount to charge. */
        qint64 totalCents = 0;
        /** The pesos handed over. */
        std::optional<qint64> cashReceivedCents;
        /** The card part of a mixed payment (ignored by the other types). */
        std::optional<qint64> cardAmountCents;
        /** Dollars handed over, in US cents. */
        std::optional<qint64> dollarCentsUsd;
        /** Pesos per dollar in thousandths (17.5 pesos per dollar is 17500). */
        std::optional<qint64> exchangeRateMillis;
    };

    /**
     * The allocation of an acceptable payment, or nothing: every amount entered (and the dollars in pesos)
     * within what EntryBounds accepts. Never throws, no side effects.
     */
    static std::optional<SalePaymentAllocation> tryCreate(const Input& input);

    /**
     * The payment parts handed to checkout: amounts below 1 become absent, tendered and change only for
     * "cash", "mixed" and "dollar", the label "Crédito" for credit and @p typedOtherLabel for "other".
     */
    SalePaymentHandOver handOver(const std::optional<QString>& typedOtherLabel = std::nullopt) const;

    const QString& paymentType() const { return _paymentType; }
    qint64 cashAmountCents() const { return _cashAmountCents; }
    qint64 cardAmountCents() const { return _cardAmountCents; }
    /** The part paid by another means, or on credit. */
    qint64 otherAmountCents() const { return _otherAmountCents; }
    /** The part paid in dollars, in pesos. */
    qint64 dollarAmountCents() const { return _dollarAmountCents; }
    std::optional<qint64> dollarCentsUsd() const { return _dollarCentsUsd; }
    std::optional<qint64> exchangeRateMillis() const { return _exchangeRateMillis; }
    /** What was handed over, in pesos. */
    qint64 tenderedCents() const { return _tenderedCents; }
    qint64 changeCents() const { return _changeCents; }

    bool operator==(const SalePaymentAllocation&) const = default;

private:
    SalePaymentAllocation() = default;

    QString _paymentType;
    qint64 _cashAmountCents = 0;
    qint64 _cardAmountCents = 0;
    qint64 _otherAmountCents = 0;
    qint64 _dollarAmountCents = 0;
    std::optional<qint64> _dollarCentsUsd;
    std::optional<qint64> _exchangeRateMillis;
    qint64 _tenderedCents = 0;
    qint64 _changeCents = 0;
};

} // namespace korvel
