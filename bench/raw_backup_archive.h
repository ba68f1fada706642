#pragma once

// The raw twin of a backup: VACUUM INTO a copy and a libzip archive of it with the application's entry
// compression (deflate at its fastest level) and a small manifest, through the C APIs alone.
#include <QByteArray>
#include <QFile>
#include <sqlite3.h>
#include <zip.h>

namespace korvel::bench {

/** Writes an archive of the database copy at @p copyPath with a small manifest; false on any failure. */
inline bool compressFile(const QByteArray& copyPath, const QByteArray& archivePath)
{
    static const QByteArray manifest(R"({"format":"KVRB2","schemaVersion":44})");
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
    return zip_close(archive) == 0;
}

/** Writes the twin archive of the database open on @p db; false on any failure. */
inline bool writeRawBackup(sqlite3* db, const QByteArray& copyPath, const QByteArray& archivePath)
{
    QFile::remove(QString::fromUtf8(copyPath));
    const QByteArray sql = "VACUUM INTO '" + copyPath + "'";
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    const bool written = compressFile(copyPath, archivePath);
    QFile::remove(QString::fromUtf8(copyPath));
    return written;
}

} // namespace korvel::bench
