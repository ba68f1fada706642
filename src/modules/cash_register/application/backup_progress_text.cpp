/*
 * Turns a backup's step and byte counts into the Spanish progress line and a figure from 0 to
 * 1000. Both functions work from the BackupProgress alone and keep no state, so they can be called
 * in any order.
 */
#include "modules/cash_register/application/backup_progress_text.h"

#include <algorithm>

namespace korvel {

QString byteSizeText(qint64 bytes)
{
    constexpr double kib = 1024.0;
    const double value = double(std::max<qint64>(bytes, 0));
    // The unit is picked before rounding, so 1,048,575 bytes reads "1024 KB", not "1 MB". Negative
    // counts were raised to 0 above and read "0 KB".
    if (value >= kib * kib * kib)
        return QString::number(value / (kib * kib * kib), 'f', 1) + QStringLiteral(" GB");
    if (value >= kib * kib)
        return QString::number(value / (kib * kib), 'f', 0) + QStringLiteral(" MB");
    return QString::number(value / kib, 'f', 0) + QStringLiteral(" KB");
}

QString backupProgressText(const BackupProgress& progress)
{
    const QString total = byteSizeText(progress.totalBytes);
    const QString share = byteSizeText(progress.doneBytes) + QStringLiteral(" de ") + total;
    switch (progress.step) {
    case BackupProgress::Step::Checking:
        return QStringLiteral("Revisando la base de datos (") + total + QStringLiteral(")…");
    case BackupProgress::Step::Copying:
        return QStringLiteral("Copiando la base de datos: ") + share;
    case BackupProgress::Step::Compressing:
        return QStringLiteral("Comprimiendo el respaldo: ") + share;
    }
    return {};
}

int backupProgressPermille(const BackupProgress& progress)
{
    // Each step's share of the whole, as measured on a year-old shop's file.
    constexpr int checkEnd = 100;
    constexpr int copyEnd = 450;
    // An unknown or zero total counts as nothing done, which also avoids dividing by zero.
    const double part = progress.totalBytes > 0
        ? std::clamp(double(progress.doneBytes) / double(progress.totalBytes), 0.0, 1.0)
        : 0.0;
    switch (progress.step) {
    case BackupProgress::Step::Checking:
        return 0;
    case BackupProgress::Step::Copying:
        // Each step starts where the one before ended, so the figure does not drop between steps:
        // half copied gives 100 + 175 = 275, half compressed 450 + 275 = 725.
        return checkEnd + int(part * (copyEnd - checkEnd));
    case BackupProgress::Step::Compressing:
        return copyEnd + int(part * (1000 - copyEnd));
    }
    return 0;
}

} // namespace korvel
