/*
 * Holds the two top-up product codes in one place, works out the credit a sale uses and words the
 * reason for the stock move. Amounts come in as cents and are divided by 100 only at the end.
 */
#include "core/sales/recharge_math.h"

#include <QLocale>
#include <algorithm>

namespace korvel {

QString RechargeMath::creditProductCode()
{
    return QStringLiteral("RECARGA-SALDO");
}

QString RechargeMath::commissionProductCode()
{
    return QStringLiteral("RECARGA-COMISION");
}

bool RechargeMath::isTopUpProductCode(const QString& code)
{
    return code.compare(creditProductCode(), Qt::CaseInsensitive) == 0
        || code.compare(commissionProductCode(), Qt::CaseInsensitive) == 0;
}

double RechargeMath::balanceImpactPesos(const RechargeAmount& amount)
{
    // The upper bound is raised to 0 so that a negative face value cannot put it below the lower
    // one. A face value of 10000 with a rebate of 600 gives 9400, or 94.0 pesos.
    const qint64 consumed = std::clamp(amount.amountCents - amount.dealerRebateCents, qint64 {0},
                                       std::max(amount.amountCents, qint64 {0}));
    return static_cast<double>(consumed) / 100.0;
}

QString RechargeMath::saleReason(qint64 amountCents)
{
    // The pesos in their shortest exact form, always with a decimal point: 100.0, 50.5, 10.25.
    QString pesos = QString::number(static_cast<double>(amountCents) / 100.0, 'f', QLocale::FloatingPointShortest);
    if (!pesos.contains(QLatin1Char('.')))
        pesos += QStringLiteral(".0");
    return QStringLiteral("Recarga vendida ($") + pesos + QLatin1Char(')');
}

} // namespace korvel
