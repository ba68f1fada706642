#pragma once

#include "korvel_lan_bridge/korvel_lan_records.h"

#include <QString>

namespace korvel {

class Repositories;

/** Who asks and where: the session's user and phone, and this computer's device id. */
struct StockAppCall
{
    Repositories& repositories;
    const KorvelJsonObject& payload;
    QString userId;
    QString deviceId;
    QString hostDeviceId;
};

/**
 * The stock app's session actions once the session and the permission were checked: product lookup,
 * the catalogue with its version, the watched-product counts of this computer's shift, the open
 * registers with their totals, and the audit and receipt batches, each applied at most once. Each runs
 * on the database worker; action-level refusals are failure replies, anything else throws.
 */
class StockAppActions
{
public:
    StockAppActions() = delete;

    static KorvelLanResponse findProduct(const StockAppCall& call);
    static KorvelLanResponse downloadCatalog(const StockAppCall& call);
    static KorvelLanResponse listWatchedProducts(const StockAppCall& call);
    static KorvelLanResponse recordWatchedCounts(const StockAppCall& call);
    static KorvelLanResponse listOpenRegisters(const StockAppCall& call);
    static KorvelLanResponse registerSummary(const StockAppCall& call);
    static KorvelLanResponse applyAudit(const StockAppCall& call);
    static KorvelLanResponse receiveGoods(const StockAppCall& call);

    /** The catalogue's version: the SHA-256 of its item list written as compact JSON. */
    static QString catalogVersion(const KorvelJsonArray& items);
};

} // namespace korvel
