#pragma once

#include "repositories/backup_repository.h"

#include <QString>

namespace korvel {

/** "1.2 GB", "312 MB", "48 KB": a file size as the shop reads it, in powers of 1,024. */
QString byteSizeText(qint64 bytes);

/**
 * What the exit backup is doing, for the line under "Caja cerrada": "Revisando la base de datos
 * (1.2 GB)…", "Copiando la base de datos: 312 MB de 1.2 GB", "Comprimiendo el respaldo: 800 MB de 1.2 GB".
 */
QString backupProgressText(const BackupProgress& progress);

/** The part of the whole backup done, 0 to 1000: the check counts a tenth, the copy and compression the rest. */
int backupProgressPermille(const BackupProgress& progress);

} // namespace korvel
