#pragma once

#include "database/tables/categories_table.h"

#include <QMap>
#include <QString>
#include <optional>

namespace korvel {

class Preferences;

/**
 * The departments the owner chose for categories instead of the one their name suggests, kept in the
 * preferences store as sorted "categoryId=departmentKey" entries. UI thread only, one change at a time:
 * each change reads the stored list afresh and rewrites it whole.
 */
class CategoryDepartmentOverridesRepository
{
public:
    explicit CategoryDepartmentOverridesRepository(Preferences& preferences);

    /** Category id to department key; entries without an id or a department are skipped. */
    QMap<QString, QString> load() const;
    /** Stores @p departmentKey (not validated) for the category; nothing removes its override. */
    void setOverride(const QString& categoryId, const std::optional<QString>& departmentKey);

    /** The department of @p category: its override when there is one, else the one its name suggests. */
    static QString departmentOf(const Category& category, const QMap<QString, QString>& overrides);

private:
    Preferences& _preferences;
};

} // namespace korvel
