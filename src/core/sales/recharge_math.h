#pragma once

#include "database/tables/recharge_amounts_table.h"

#include <QString>

namespace korvel {

/**
 * The arithmetic of a phone top-up and the codes of the two products that carry it: the credit
 * ("RECARGA-SALDO", whose stock is the shop's prepaid credit in pesos) and the commission
 * ("RECARGA-COMISION").
 */
class RechargeMath
{
public:
    /** The internal code of the product whose stock is the prepaid credit. */
    static QString creditProductCode();
    /** The internal code of the product that carries the commission. */
    static QString commissionProductCode();
    /** Whether @p code (letter case ignored) is one of the two top-up product codes. */
    static bool isTopUpProductCode(const QString& code);

    /**
     * The pesos of prepaid credit one sale of @p amount consumes: the face value less the dealer's
     * rebate, never below 0 nor above the face value.
     */
    static double balanceImpactPesos(const RechargeAmount& amount);

    /** The reason of the credit's stock move, "Recarga vendida ($100.0)". */
    static QString saleReason(qint64 amountCents);
};

} // namespace korvel
