/*
 * Builds the list of registers to choose from and turns the chosen filters into a search. A
 * selected register that is in the list narrows the search to that one device; otherwise the
 * search names the devices of the whole list. Both steps need the same list, since it decides
 * whether the selection counts.
 */
#include "modules/sales_history/application/sales_history_filters.h"

#include <QSet>

namespace korvel {

std::vector<ConnectedRegisterInfo> historyRegisters(const QString& deviceId, const std::optional<QString>& savedName,
                                                    const std::vector<ConnectedRegisterInfo>& connected)
{
    const QString name = savedName.value_or(QString()).trimmed();
    std::vector<ConnectedRegisterInfo> registers {{deviceId, name.isEmpty() ? QStringLiteral("Caja principal") : name}};
    for (const ConnectedRegisterInfo& info : connected) {
        // This device already opens the list, so its own entry among the connected ones is left
        // out.
        if (info.deviceId != deviceId)
            registers.push_back(info);
    }
    return registers;
}

std::optional<QString> SalesHistoryFilters::countingRegister(const std::vector<ConnectedRegisterInfo>& registers) const
{
    if (!selectedRegister)
        return std::nullopt;
    // A selection whose register has left the list is ignored, not cleared, so it counts again
    // once the register is back.
    for (const ConnectedRegisterInfo& info : registers) {
        if (info.deviceId == *selectedRegister)
            return selectedRegister;
    }
    return std::nullopt;
}

SalesSearch SalesHistoryFilters::searchFor(const std::vector<ConnectedRegisterInfo>& registers) const
{
    SalesSearch search {.date = day, .paymentType = paymentType, .query = query};
    if (const std::optional<QString> device = countingRegister(registers)) {
        search.deviceId = device;
        return search;
    }
    // For registers A, B, B the search gets A, B: one entry per device, in list order.
    std::vector<QString> devices;
    QSet<QString> seen;
    for (const ConnectedRegisterInfo& info : registers) {
        if (!seen.contains(info.deviceId)) {
            seen.insert(info.deviceId);
            devices.push_back(info.deviceId);
        }
    }
    search.deviceIds = devices;
    return search;
}

QString dayButtonLabel(const std::optional<QDateTime>& day, const QDateTime& now)
{
    if (!day)
        return QStringLiteral("Todas");
    // Calendar dates are compared, so the time of day plays no part.
    if (day->date() == now.date())
        return QStringLiteral("Hoy");
    return day->toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace korvel
