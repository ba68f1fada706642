/*
 * Keeps a map from category id to department as a string list in the preferences, and resolves a
 * category's department from that map or its name. Callers load() once and pass the map to
 * departmentOf() for many categories.
 */
#include "repositories/category_department_overrides_repository.h"

#include "core/utils/business_categories.h"
#include "korvel_register_shared/preferences.h"

namespace korvel {

CategoryDepartmentOverridesRepository::CategoryDepartmentOverridesRepository(Preferences& preferences)
    : _preferences(preferences)
{ }

QMap<QString, QString> CategoryDepartmentOverridesRepository::load() const
{
    QMap<QString, QString> overrides;
    for (const QString& entry : _preferences.stringListValue(PreferenceKey::CategoryDepartmentOverrides)) {
        // Splits at the first "=": "c7=a=b" gives id "c7" and department "a=b", so an id must not
        // contain "=".
        const qsizetype separator = entry.indexOf(QLatin1Char('='));
        // No "=", an empty id or an empty department: not an entry.
        if (separator <= 0 || separator == entry.size() - 1)
            continue;
        overrides.insert(entry.left(separator), entry.mid(separator + 1));
    }
    return overrides;
}

void CategoryDepartmentOverridesRepository::setOverride(const QString& categoryId,
                                                        const std::optional<QString>& departmentKey)
{
    QMap<QString, QString> overrides = load();
    if (departmentKey)
        overrides.insert(categoryId, *departmentKey);
    else
        overrides.remove(categoryId);
    QStringList entries;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        entries.append(it.key() + QLatin1Char('=') + it.value());
    // Map order is not entry order: id "a" precedes "a-1", yet "a-1=x" sorts before "a=x".
    entries.sort();
    _preferences.setStringList(PreferenceKey::CategoryDepartmentOverrides, entries);
}

QString CategoryDepartmentOverridesRepository::departmentOf(const Category& category,
                                                            const QMap<QString, QString>& overrides)
{
    // The suggestion is computed even when an override wins.
    return overrides.value(category.id, businessCategoryForCategoryName(category.name));
}

} // namespace korvel
