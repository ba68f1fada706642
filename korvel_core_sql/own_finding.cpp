#include "korvel_core_sql/own_finding.h"

#include "korvel_core_sql/durable_files.h"
#include "korvel_errors/korvel_error.h"

#include <QFile>

namespace korvel {

namespace {

QString recordOf(const QString& path)
{
    return path + QStringLiteral("-wal.no-aplicar");
}

/** Writes @p text as the record beside @p path, synced with its folder; a folder gone or full leaves none. */
void writeRecord(const QString& path, const QString& text)
{
    try {
        DurableFiles().writeFile(recordOf(path), text.toUtf8());
    } catch (const KorvelError&) {
        // The folder went with the file in it, or the disk is full: the refusal still holds for this run.
    }
}

} // namespace

void OwnFinding::record(const QString& path)
{
    if (!liesBeside(path))
        writeRecord(path, {});
}

bool OwnFinding::liesBeside(const QString& path)
{
    return QFile::exists(recordOf(path));
}

void OwnFinding::noteSetAside(const QString& path, const QString& keptLog)
{
    writeRecord(path, keptLog);
}

QString OwnFinding::keptLog(const QString& path)
{
    QFile record(recordOf(path));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(record.readAll()).trimmed();
}

void OwnFinding::forget(const QString& path)
{
    try {
        DurableFiles files;
        files.remove(recordOf(path));
        files.syncFolder(path);
    } catch (const KorvelError&) {
        // Left: the next start says the same again, the log already aside.
    }
}

} // namespace korvel
