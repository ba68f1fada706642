#include "shared/widgets/save_public_document.h"

#include "korvel_core_sql/database_file_guard.h"
#include "korvel_errors/korvel_error.h"
#include "shared/widgets/file_dialog.h"

#include <QSaveFile>
#include <QStandardPaths>

namespace korvel {

namespace {

/** Where the file dialogs open: the user's documents, where the database and backups live too. */
QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

QString askOpenLocation(QWidget* parent, const QString& caption, const QString& filter)
{
    return FileDialog::openFileName(parent, caption, documentsFolder(), filter);
}

QString askSaveLocation(QWidget* parent, const QString& caption, const QString& suggestedName, const QString& filter)
{
    return FileDialog::saveFileName(parent, caption, documentsFolder(), suggestedName, filter);
}

std::optional<QString> savePublicTextFile(QWidget* parent, const QString& text, const QString& extension,
                                          const QString& suggestedName, const QString& typeLabel,
                                          const SaveLocationDialog& dialog)
{
    const QString filter = QStringLiteral("%1 (*.%2)").arg(typeLabel, extension);
    QString path = dialog(parent, QStringLiteral("Guardar archivo"), suggestedName, filter);
    if (path.isEmpty())
        return std::nullopt;
    // A name typed without the extension still gives a file of this type.
    const QString suffix = u'.' + extension;
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    DatabaseFileGuard::check(path);

    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8(); // QString::toUtf8 writes no byte-order mark
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw KorvelError(QStringLiteral("No se pudo guardar el archivo: ") + file.errorString());
    return path;
}

} // namespace korvel
