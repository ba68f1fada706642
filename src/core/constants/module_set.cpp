/*
 * Stores the keys in a list instead of a hash, searching it before each append, so order survives
 * without duplicates. A key removed and inserted again goes to the end, which changes both
 * equality and the JSON.
 */
#include "core/constants/module_set.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace korvel {

ModuleSet::ModuleSet(std::initializer_list<ModuleKey> keys)
{
    for (ModuleKey key : keys)
        insert(key);
}

bool ModuleSet::insert(ModuleKey key)
{
    if (_keys.contains(key))
        return false;
    _keys.append(key);
    return true;
}

bool ModuleSet::remove(ModuleKey key)
{
    return _keys.removeOne(key);
}

QString ModuleSet::toJson() const
{
    QJsonArray names;
    for (ModuleKey key : _keys)
        names.append(moduleKeyName(key));
    return QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact));
}

} // namespace korvel
