#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <vector>
#include <zip.h>

namespace korvel::test {

/** One entry of an archive a test builds: a name ending in "/" is a folder. */
struct ArchiveEntry
{
    QString name;
    QByteArray bytes;
};

/** Writes a zip at @p path holding @p entries in order, deflated unless @p stored. */
inline bool writeZip(const QString& path, const std::vector<ArchiveEntry>& entries, bool stored = false)
{
    QFile::remove(path);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ArchiveEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (name.endsWith('/')) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads the buffer at zip_close, while the entries still live.
            zip_source_t* source
                = zip_source_buffer(archive, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
            if (stored && index >= 0)
                zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        if (index < 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

/** The bytes of @p entryName in the zip at @p path (empty when missing). */
inline QByteArray readZipEntry(const QString& path, const char* entryName)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(archive, entryName, 0, &stat) == 0) {
        bytes.resize(qsizetype(stat.size));
        zip_file_t* file = zip_fopen(archive, entryName, 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
    }
    zip_discard(archive);
    return bytes;
}

} // namespace korvel::test
