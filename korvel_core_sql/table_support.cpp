/*
 * Builds column objects and a select list from a table's declaration, and gives field values their
 * text form. Each Column carries the alias or table name and points into the declaration, which
 * must therefore outlive it.
 */
#include "korvel_core_sql/table_support.h"

#include "korvel_core_sql/schema_sql.h"

#include <QStringList>

namespace korvel {

QString Column::qualifiedName() const
{
    return quotedIdentifier(tableName) + QLatin1Char('.') + quotedIdentifier(name());
}

std::vector<Column> TableInfo::columns() const
{
    std::vector<Column> result;
    for (size_t i = 0; i < _declaration->columns.size(); ++i)
        result.push_back(column(int(i)));
    return result;
}

std::vector<Column> TableInfo::primaryKey() const
{
    std::vector<Column> result;
    // Keeps the key's own order, which may differ from the order of the columns in the table.
    for (int index : _declaration->primaryKey)
        result.push_back(column(index));
    return result;
}

std::vector<std::vector<Column>> TableInfo::uniqueKeys() const
{
    std::vector<std::vector<Column>> result;
    for (const std::vector<int>& key : _declaration->uniqueKeys) {
        std::vector<Column> columnsOfKey;
        for (int index : key)
            columnsOfKey.push_back(column(index));
        result.push_back(std::move(columnsOfKey));
    }
    return result;
}

QString TableInfo::selectColumns() const
{
    QStringList parts;
    // For the alias o, column id becomes "o"."id" AS "o.id", the name resolveColumns() looks for
    // with the prefix o. Without an alias the prefix is the table name, not empty, so the reader
    // must pass that name.
    const QString prefix = aliasedName();
    for (const Column& each : columns())
        parts << each.qualifiedName() + QLatin1StringView(" AS ")
                + quotedIdentifier(prefix + QLatin1Char('.') + each.name());
    return parts.join(QLatin1StringView(", "));
}

QString fieldText(const QString& value)
{
    return value;
}

QString fieldText(qint64 value)
{
    return QString::number(value);
}

QString fieldText(double value)
{
    return QString::number(value, 'g', 17);
}

QString fieldText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString fieldText(const QDateTime& value)
{
    // Shows milliseconds, which SqlValue drops when it stores whole seconds: two values that print
    // differently may be stored alike.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace korvel
