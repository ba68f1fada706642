#pragma once

#include "database/tables/sales_table.h"
#include "lan/connected_register_info.h"
#include "repositories/sales_repository.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace korvel {

/**
 * The registers of the history's "Caja" list: this device first, named after the saved register name
 * (trimmed) or "Caja principal", then every connected register of another device, in their order.
 */
std::vector<ConnectedRegisterInfo> historyRegisters(const QString& deviceId, const std::optional<QString>& savedName,
                                                    const std::vector<ConnectedRegisterInfo>& connected);

/** What the cashier chose on the history screen; every opening starts on today with no other filter. */
struct SalesHistoryFilters
{
    /** The day listed, or nothing for every day. */
    std::optional<QDateTime> day;
    /** "cash", "card", "mixed", "other", "dollar", or nothing for all. */
    std::optional<QString> paymentType;
    /** A register's device id; it counts only while that register is in the list. */
    std::optional<QString> selectedRegister;
    /** The search text as typed. */
    QString query;

    /** The selected register when it is in @p registers, else nothing. */
    std::optional<QString> countingRegister(const std::vector<ConnectedRegisterInfo>& registers) const;
    /** The search that lists these filters' sales among @p registers. */
    SalesSearch searchFor(const std::vector<ConnectedRegisterInfo>& registers) const;
};

/** "Todas" without a day, "Hoy" for today's date, else the day as "dd/MM/yyyy". */
QString dayButtonLabel(const std::optional<QDateTime>& day, const QDateTime& now);

} // namespace korvel
