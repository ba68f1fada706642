#include "modules/clients/application/membership_discount.h"

#include "korvel_register_shared/percent_text.h"

#include <algorithm>
#include <cmath>

namespace korvel::MembershipDiscount {

std::optional<qint64> bpsFromText(const QString& text)
{
    const std::optional<double> percent = PercentText::read(text);
    if (!percent)
        return std::nullopt;
    // Far outside any range the screen accepts; bounded so the conversion stays defined.
    return qint64(std::round(std::clamp(*percent, -1e12, 1e12) * 100.0));
}

bool isInRange(qint64 bps)
{
    return bps >= 0 && bps <= MaximumBps;
}

QString percentText(qint64 bps)
{
    if (bps % 100 == 0)
        return QString::number(bps / 100);
    return QString::number(double(bps) / 100.0, 'f', 2);
}

} // namespace korvel::MembershipDiscount
