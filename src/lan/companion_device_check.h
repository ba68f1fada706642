#pragma once

#include "database/tables/inventory_mobile_devices_table.h"

#include <QFuture>
#include <QString>

namespace korvel {

class Repositories;

/**
 * The approved device of @p kind ("inventory", "holvano") with a usable key, its last-seen time stamped;
 * else KorvelLanException "Dispositivo no autorizado". Runs on the database worker.
 */
InventoryMobileDevice requireCompanionDevice(Repositories& repositories, const QString& deviceId, const QString& kind);

/** The installation's factory PIN (empty when none is configured), for telling temporary PINs. */
QString installationFactoryPin(Repositories& repositories);

/** Waits on a host worker thread for work submitted to the database; rethrows its failure. */
template <typename Result> Result awaitDatabase(QFuture<Result> future)
{
    return future.result();
}

} // namespace korvel
