#pragma once

#include <QLatin1StringView>
#include <QString>
#include <span>
#include <vector>

namespace korvel {

/** How a column's value is stored and typed (the same in every table). */
enum class ColumnKind
{
    Text,
    Integer,
    Real,
    Boolean,
    DateTime
};

/** The declaration of one column, as written once in its table's declaration file. */
struct ColumnDecl
{
    const char* sqlName;
    const char* fieldName;
    ColumnKind kind;
    bool nullable;
    /** The SQL default expression, or nullptr when the column has none. */
    const char* defaultSql;
    /** A literal constraint written in place of NULL/NOT NULL, or nullptr. */
    const char* constraint;
    /** The schema version whose upgrade added the column (1 for the first schema). */
    int since;

    /** NOT NULL without a default: an insert must supply it. */
    bool isRequired() const { return !nullable && defaultSql == nullptr; }
    QLatin1StringView name() const { return QLatin1StringView(sqlName); }
    QLatin1StringView field() const { return QLatin1StringView(fieldName); }
};

/** The declaration of one table: its columns in declared order and its keys. */
struct TableDecl
{
    const char* sqlName;
    const char* rowClass;
    const char* companionClass;
    std::span<const ColumnDecl> columns;
    /** Indexes into columns. */
    std::vector<int> primaryKey;
    std::vector<std::vector<int>> uniqueKeys;

    QLatin1StringView name() const { return QLatin1StringView(sqlName); }
    /** The schema version in which the table first appeared: the oldest of its columns. */
    int since() const;
    /** The index of the column with this SQL name, or -1. */
    int indexOf(QStringView sqlColumnName) const;
};

} // namespace korvel
