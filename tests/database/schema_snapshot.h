#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <ostream>

namespace korvel {
class SqlConnection;
}

namespace korvel::test {

/**
 * What a database file's schema holds, in a form that compares files built in different ways: each
 * table's columns (name, type, NOT NULL, default, primary-key position) sorted by name, since an
 * upgraded table holds its added columns last; each index with its table and SQL text.
 */
struct SchemaSnapshot
{
    std::map<QString, QStringList> tables;
    std::map<QString, QString> indexes;

    static SchemaSnapshot of(SqlConnection& db);

    bool operator==(const SchemaSnapshot&) const = default;
};

void PrintTo(const SchemaSnapshot& snapshot, std::ostream* out);

} // namespace korvel::test
