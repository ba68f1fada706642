#pragma once

#include <QHash>
#include <QString>
#include <map>

namespace korvel {

/**
 * Keys that each hold until their own expiry time, as replay checks keep the requests they have seen.
 * Expired keys are found through an index ordered by expiry, so dropping them costs what was dropped, not
 * what is held: a device flooding the host fills the set without slowing every other request's check.
 * Times are milliseconds since the Unix epoch. Not thread-safe: the owner guards it.
 */
class ExpiringKeys
{
public:
    /** Drops every key that expired before @p nowMs. */
    void dropExpiredBefore(qint64 nowMs);
    bool contains(const QString& key) const { return _expiry.contains(key); }
    /** Holds @p key until @p expiresAtMs; a key already held takes the new time. */
    void insert(const QString& key, qint64 expiresAtMs);
    qsizetype size() const { return _expiry.size(); }

private:
    QHash<QString, qint64> _expiry;
    std::multimap<qint64, QString> _byExpiry;
};

} // namespace korvel
