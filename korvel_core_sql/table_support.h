#pragma once

// What the generated row, companion and table classes share: column objects, the table base with its
// alias, and the text and hash forms of field values.

#include "korvel_core_sql/column_values.h"
#include "korvel_core_sql/sql_row.h"
#include "korvel_core_sql/table_decl.h"
#include "korvel_core_sql/table_integrity.h"
#include "korvel_core_sql/value.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <optional>

namespace korvel {

/** One column of a table object: its declaration and the name of the table (or alias) it belongs to. */
struct Column
{
    QString tableName;
    const ColumnDecl* decl;

    QLatin1StringView name() const { return decl->name(); }
    /** "table"."column", for SQL written against an aliased table. */
    QString qualifiedName() const;
};

/** The part of every table object that does not depend on the row type. */
class TableInfo
{
public:
    TableInfo(const TableDecl& declaration, QString alias)
        : _declaration(&declaration)
        , _alias(std::move(alias))
    { }

    QString actualTableName() const { return _declaration->name(); }
    /** The alias when there is one, else the SQL name. */
    QString aliasedName() const { return _alias.isEmpty() ? actualTableName() : _alias; }
    std::vector<Column> columns() const;
    std::vector<Column> primaryKey() const;
    std::vector<std::vector<Column>> uniqueKeys() const;
    Column column(int index) const { return {aliasedName(), &_declaration->columns[size_t(index)]}; }
    /** The select list "alias"."col" AS "alias.col", ... for reading this table under its alias as prefix. */
    QString selectColumns() const;

private:
    const TableDecl* _declaration;
    QString _alias;
};

QString fieldText(const QString& value);
QString fieldText(qint64 value);
QString fieldText(double value);
QString fieldText(bool value);
QString fieldText(const QDateTime& value);

template <typename T> QString fieldText(const std::optional<T>& value)
{
    return value ? fieldText(*value) : QStringLiteral("null");
}

template <typename T> QString fieldText(const Value<T>& value)
{
    if (value.isAbsent())
        return QStringLiteral("Value.absent()");
    if (value.isNull())
        return QStringLiteral("Value(null)");
    return QStringLiteral("Value(%1)").arg(fieldText(value.value()));
}

/** Builds "Class(field: value, field: value)". */
class TextForm
{
public:
    explicit TextForm(const char* className)
        : _text(QLatin1StringView(className) + QLatin1Char('('))
    { }

    template <typename T> TextForm& add(const char* field, const T& value)
    {
        if (!_first)
            _text += QLatin1StringView(", ");
        _first = false;
        _text += QLatin1StringView(field) + QLatin1StringView(": ") + fieldText(value);
        return *this;
    }

    QString finish() { return _text + QLatin1Char(')'); }

private:
    QString _text;
    bool _first = true;
};

inline size_t hashValue(const QDateTime& value, size_t seed)
{
    return qHash(value.toMSecsSinceEpoch(), seed);
}
template <typename T> size_t hashValue(const T& value, size_t seed)
{
    return qHash(value, seed);
}
template <typename T> size_t hashValue(const std::optional<T>& value, size_t seed)
{
    return value ? hashValue(*value, seed) : qHash(0, seed) ^ 0x9e3779b9u;
}

/** Folds one field into a running hash (order matters). */
template <typename T> size_t hashCombine(size_t seed, const T& value)
{
    return seed ^ (hashValue(value, 0) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

} // namespace korvel
