#pragma once

// What the benchmarks that drive the till's screens share: the ids and barcodes of their generated
// products, waiting for the event loop and the database worker, and taking a scanned line off again.
#include "database/korvel_database.h"
#include "repositories/repositories.h"
#include "repositories/ticket_repository.h"
#include "services/app_services.h"

#include <QCoreApplication>
#include <QFuture>
#include <QString>
#include <functional>

namespace korvel::bench {

inline QString productId(int i)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

inline QString barcode(int i)
{
    return QStringLiteral("7501%1").arg(i, 8, 10, QLatin1Char('0'));
}

/** Runs the event loop until @p done holds. */
inline void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

/** Runs @p fn on the database worker, the event loop running meanwhile, and gives its result. */
template <typename Fn> auto onWorker(AppServices& services, Fn fn)
{
    QFuture future = services.db().run(std::move(fn)).future();
    waitFor([&] { return future.isFinished(); });
    return future.result();
}

/** Takes the ticket line @p lineId off its ticket again, on the database worker. */
inline void removeLine(AppServices& services, const QString& lineId)
{
    onWorker(services, [lineId](Repositories& r) {
        const auto line = r.database().connection().selectOne<TicketItemsTable>(
            QStringLiteral("SELECT * FROM ticket_items WHERE id = ?"), {lineId});
        if (line)
            r.tickets().removeItem(*line);
        return true;
    });
}

} // namespace korvel::bench
