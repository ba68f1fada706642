#pragma once

#include "repositories/medicine_repository.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace korvel {

class RepositoryRunner;
class WatchQueryBase;

/**
 * The live list of medicine expiry alerts: read again after every change of the medicine tables and
 * at each local midnight, so a list left open overnight shows the new day's days left and urgency.
 * Lives as a child of its receiver and stops with it.
 */
class MedicineExpiryAlertsWatch : public QObject
{
    Q_OBJECT

public:
    using OnAlerts = std::function<void(const std::vector<MedicineExpiryAlert>&)>;

    MedicineExpiryAlertsWatch(
        RepositoryRunner& db, QObject* receiver, OnAlerts onAlerts,
        std::function<void(const KorvelError&)> onError = [](const KorvelError&) {});

    /** Milliseconds from @p now to the next local midnight (at least 1). */
    static qint64 msecsToNextMidnight(const QDateTime& now);

private:
    void scheduleMidnight();

    WatchQueryBase* _watch;
    QTimer _midnight;
};

} // namespace korvel
