#include "repositories/medicine_expiry_alerts_watch.h"

#include "repositories/repository_runner.h"

namespace korvel {

MedicineExpiryAlertsWatch::MedicineExpiryAlertsWatch(RepositoryRunner& db, QObject* receiver, OnAlerts onAlerts,
                                                     std::function<void(const KorvelError&)> onError)
    : QObject(receiver)
{
    // Each run reads "today" afresh (see MedicineRepository::expiryAlerts).
    _watch = db.watch<std::vector<MedicineExpiryAlert>>(
        MedicineRepository::watchedTables(), this,
        [](Repositories& repositories) { return repositories.medicines().expiryAlerts(); }, std::move(onAlerts),
        std::move(onError));
    _midnight.setSingleShot(true);
    connect(&_midnight, &QTimer::timeout, this, [this] {
        _watch->start();
        scheduleMidnight();
    });
    scheduleMidnight();
}

qint64 MedicineExpiryAlertsWatch::msecsToNextMidnight(const QDateTime& now)
{
    const QDateTime midnight = now.date().addDays(1).startOfDay();
    return std::max<qint64>(1, now.msecsTo(midnight));
}

void MedicineExpiryAlertsWatch::scheduleMidnight()
{
    // A second past midnight, so the new day has surely begun when the list is read.
    _midnight.start(int(std::min<qint64>(msecsToNextMidnight(QDateTime::currentDateTime()) + 1000, INT_MAX)));
}

} // namespace korvel
