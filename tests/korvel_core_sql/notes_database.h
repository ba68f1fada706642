#pragma once

#include "korvel_core_sql/sql_database.h"

#include <functional>

namespace korvel::test {

/** A small database for testing the generic layer: notes and their tags, at a chosen version. */
class NotesDatabase : public SqlDatabase
{
public:
    using Step = std::function<void(SqlConnection&)>;

    explicit NotesDatabase(QString path, int version = 3)
        : SqlDatabase([path] { return path; })
        , _version(version)
    { }

    int schemaVersion() const override { return _version; }

    /** Runs in place of the default creation when set. */
    Step create;
    /** Runs as the upgrade when set. */
    std::function<void(SqlConnection&, int from)> upgrade;

protected:
    void onCreate(SqlConnection& connection) override
    {
        if (create) {
            create(connection);
            return;
        }
        connection.executeScript(QStringLiteral(
            "CREATE TABLE notes (id TEXT NOT NULL PRIMARY KEY, body TEXT);"
            "CREATE TABLE note_tags (id TEXT NOT NULL PRIMARY KEY, note_id TEXT NOT NULL REFERENCES notes(id) "
            "ON DELETE CASCADE, tag TEXT NOT NULL);"
            "CREATE TABLE other (id TEXT NOT NULL PRIMARY KEY);"));
    }
    void onUpgrade(SqlConnection& connection, int from, int) override
    {
        if (upgrade)
            upgrade(connection, from);
    }
    QHash<QString, QStringList> deletePropagation() const override
    {
        return {{QStringLiteral("notes"), {QStringLiteral("note_tags")}}};
    }

private:
    int _version;
};

} // namespace korvel::test
