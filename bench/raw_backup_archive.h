#pragma once

// The raw twin of a backup: VACUUM INTO a copy and a libzip archive of it with the application's entry
// compression (deflate at its fastest level) and a small manifest, through the C APIs alone.
#include <QByteArray>
#include <QFile>
#include <sqlite3.h>
#include <zip.h>

namespace korvel::bench {

/** Writes the twin archive of the database open on @p db; false on any failure. */
inline bool writeRawBackup(sqlite3* db, const QByteArray& copyPath, const QByteArray& archivePath)
{
    static const QByteArray manifest(R"({"format":"KVRB2","schemaVersion":44})");
    QFile::remove(QString::fromUtf8(copyPath));
    const QByteArray sql = "VACUUM INTO '" + copyPath + "'";
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    int error = 0;
    zip_t* archive = zip_open(archivePath.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    const zip_int64_t database = zip_file_add(archive, "korvel_pos.sqlite",
                                              zip_source_file(archive, copyPath.constData(), 0, 0), ZIP_FL_ENC_UTF_8);
    const zip_int64_t manifestIndex = zip_file_add(
        archive, "manifest.kvn", zip_source_buffer(archive, manifest.constData(), zip_uint64_t(manifest.size()), 0),
        ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, zip_uint64_t(database), ZIP_CM_DEFLATE, 1);
    zip_set_file_compression(archive, zip_uint64_t(manifestIndex), ZIP_CM_DEFLATE, 1);
    const bool written = zip_close(archive) == 0;
    QFile::remove(QString::fromUtf8(copyPath));
    return written;
}

} // namespace korvel::bench
