#pragma once

#include <QLatin1StringView>
#include <QString>

namespace korvel {

/** A plain (not unique) index of the declared schema: its name, its table and its column list. */
struct IndexDecl
{
    const char* sqlName;
    const char* tableName;
    /** The indexed columns as they stand between the parentheses, for instance "entity_type, entity_id". */
    const char* columnList;

    QLatin1StringView name() const { return QLatin1StringView(sqlName); }
    QLatin1StringView table() const { return QLatin1StringView(tableName); }

    /** "CREATE INDEX <name> ON <table> (<columns>)", as a new database creates it. */
    QString createStatement() const { return statement(QLatin1StringView("CREATE INDEX ")); }
    /** The same with IF NOT EXISTS, as the upgrade steps create it in older files. */
    QString createIfMissingStatement() const { return statement(QLatin1StringView("CREATE INDEX IF NOT EXISTS ")); }

private:
    QString statement(QLatin1StringView head) const
    {
        return head + name() + QLatin1StringView(" ON ") + table() + QLatin1StringView(" (")
            + QLatin1StringView(columnList) + QLatin1Char(')');
    }
};

} // namespace korvel
