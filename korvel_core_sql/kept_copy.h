#pragma once

#include "korvel_core_sql/file_operations.h"

#include <QString>
#include <functional>

struct sqlite3;

namespace korvel {

/**
 * A copy of what an open database holds (its file and its log), made beside the name the file had, when
 * the file lost its name while the program held it open: the file itself then has no name, and what the
 * program stored lives only in the open program until the copy exists. Made through SQLite's backup
 * interface, which reads through the open connection.
 */
class KeptCopy
{
public:
    /** Why no copy was made. */
    enum class Missing
    {
        Nothing,
        /** The disk has no room for it. */
        Room,
        /** The folder lets no new file be made. */
        Permission,
        /** Anything else (the folder is gone, a disk error). */
        Other,
    };

    struct Made
    {
        /** The copy's path; empty when none was made. */
        QString path;
        Missing missing = Missing::Nothing;
    };

    /** The bytes this user may still write on the disk that holds @p folder. */
    using FreeBytes = std::function<qint64(const QString& folder)>;

    /** The bytes free on the disk that holds @p folder, as the system says. */
    static qint64 systemFreeBytes(const QString& folder);

    /**
     * Copies what @p source reads into a new file beside @p path, "<name>.conservado-<date>-<time>[-n].<suffix>",
     * owner-only; nothing is left when no whole copy could be made, and the answer says why.
     */
    static Made make(sqlite3* source, const QString& path, FileOperations& operations,
                     const FreeBytes& freeBytes = systemFreeBytes);
};

} // namespace korvel
