#pragma once

#include "core/constants/app_modules.h"

#include <QList>
#include <QString>
#include <initializer_list>

namespace korvel {

/**
 * A set of modules that keeps the order in which they were added: the business profile stores the
 * modules in the order they were switched on, and a module added twice keeps its first place.
 */
class ModuleSet
{
public:
    ModuleSet() = default;
    ModuleSet(std::initializer_list<ModuleKey> keys);

    /** Adds key at the end unless it is already there; true when it was added. */
    bool insert(ModuleKey key);
    /** Removes key; true when it was there. */
    bool remove(ModuleKey key);
    bool contains(ModuleKey key) const { return _keys.contains(key); }

    bool isEmpty() const { return _keys.isEmpty(); }
    qsizetype size() const { return _keys.size(); }
    /** The modules in insertion order. */
    const QList<ModuleKey>& keys() const { return _keys; }
    QList<ModuleKey>::const_iterator begin() const { return _keys.cbegin(); }
    QList<ModuleKey>::const_iterator end() const { return _keys.cend(); }

    /** The compact JSON array of the declared names, in insertion order, e.g. ["inventory","families"]. */
    QString toJson() const;

    /** Equal when both hold the same modules in the same order. */
    bool operator==(const ModuleSet& other) const = default;

private:
    QList<ModuleKey> _keys;
};

} // namespace korvel
