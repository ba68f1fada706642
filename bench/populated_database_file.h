#pragma once

// A database file of the current schema in a temporary folder, filled once by the benchmark, so our
// layer and raw SQLite read the same bytes. The folder goes away with the object.
#include "database/korvel_database.h"

#include <QTemporaryDir>
#include <functional>

namespace korvel::bench {

class PopulatedDatabaseFile
{
public:
    explicit PopulatedDatabaseFile(const std::function<void(SqlConnection&)>& populate)
    {
        KorvelDatabase database([this] { return path(); });
        populate(database.connection());
        database.close();
    }
    QString path() const { return _folder.filePath(QStringLiteral("korvel_pos.sqlite")); }

private:
    QTemporaryDir _folder;
};

} // namespace korvel::bench
