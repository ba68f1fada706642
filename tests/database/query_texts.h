#pragma once

#include "korvel_core_sql/sql_connection.h"

#include <algorithm>
#include <string>
#include <vector>

namespace korvel::test {

/** Query results as plain strings, which GoogleTest prints readably in a failure. */
using Texts = std::vector<std::string>;

/** The first column of every row of a query, as display text ("null" for NULL). */
inline Texts queryTexts(SqlConnection& db, const QString& sql, const SqlArgs& args = {})
{
    Texts result;
    db.query(sql, args, [&](const SqlRow& row) { result.push_back(row.value(0).toDisplayString().toStdString()); });
    return result;
}

/** The stored column names of a table, in stored order. */
inline Texts storedColumnNames(SqlConnection& db, const QString& table)
{
    return queryTexts(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
}

inline bool contains(const Texts& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace korvel::test
