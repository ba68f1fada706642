#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

namespace korvel {

/** @p ids as a JSON array text, for a bound `IN (SELECT value FROM json_each(?))`. */
inline QString jsonIdList(const QStringList& ids)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

} // namespace korvel
