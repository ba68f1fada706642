#include "korvel_core_sql/database_file_error.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace korvel {

namespace {

QString shown(const QString& path)
{
    return QStringLiteral("«") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QStringLiteral("»");
}

/** The file's own name, as the person types it back. */
QString nameOf(const QString& path)
{
    return QStringLiteral("«") + QFileInfo(path).fileName() + QStringLiteral("»");
}

/** What to do with a file that must not be used again, said the same way wherever it is met. */
QString restoreAdvice()
{
    return QStringLiteral("Qué hacer: cierra Korvel POS, mueve ese archivo a otra carpeta (no lo borres), abre "
                          "Korvel POS y, en Configuración → Respaldo, restaura tu respaldo .kvrb más reciente de la "
                          "carpeta «Korvel POS Respaldos» de tus Documentos.");
}

} // namespace

DatabaseFileError::DatabaseFileError(QString message, int code, Kind kind, QString filePath)
    : SqlException(std::move(message), code)
    , _kind(kind)
    , _filePath(std::move(filePath))
{ }

bool DatabaseFileError::isCorruption(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

DatabaseFileError DatabaseFileError::corrupt(const QString& path, int code)
{
    return {QStringLiteral("El archivo de datos de Korvel POS %1 está dañado: Korvel POS ya no guarda nada en él. ")
                    .arg(shown(path))
                + restoreAdvice(),
            code, Kind::Corrupt, path};
}

DatabaseFileError DatabaseFileError::replaced(const QString& path, const QString& keptCopy)
{
    QString message = QStringLiteral("El archivo de datos %1 fue reemplazado por otro mientras Korvel POS estaba "
                                     "abierto: este cambio no se guardó, ni se guardará ningún otro. ")
                          .arg(shown(path));
    if (keptCopy.isEmpty()) {
        message += QStringLiteral("Qué hacer: cierra Korvel POS y vuelve a abrirlo; si el archivo que quedó en su "
                                  "lugar no es el de tu negocio, restaura tu respaldo más reciente en Configuración → "
                                  "Respaldo.");
    } else {
        message += QStringLiteral("Todo lo que Korvel POS había guardado hasta ese momento quedó en la copia %1. Qué "
                                  "hacer: cierra Korvel POS, mueve el archivo que quedó en lugar de %2 a otra carpeta "
                                  "(no lo borres), cambia el nombre de la copia a %3 y vuelve a abrir Korvel POS.")
                       .arg(shown(keptCopy), shown(path), nameOf(path));
    }
    return {message, SQLITE_ABORT_ROLLBACK, Kind::Replaced, path};
}

DatabaseFileError DatabaseFileError::moved(const QString& path, bool folderMoved, const QString& keptCopy)
{
    const QString unsaved = QStringLiteral("mientras Korvel POS estaba abierto: este cambio no se guardó, ni se "
                                           "guardará ningún otro. ");
    QString message;
    if (folderMoved) {
        const QString folder = QFileInfo(path).absolutePath();
        message = QStringLiteral("La carpeta %1, donde está el archivo de datos de Korvel POS, se movió o cambió de "
                                 "nombre ")
                      .arg(shown(folder))
            + unsaved
            + QStringLiteral("Lo guardado antes sigue en el archivo, dentro de la carpeta movida. Qué hacer: cierra "
                             "Korvel POS, regresa la carpeta a %1 con su nombre de antes y vuelve a abrir Korvel POS.")
                  .arg(shown(folder));
    } else {
        message = QStringLiteral("El archivo de datos %1 se movió, cambió de nombre o se borró ").arg(shown(path))
            + unsaved;
        message += keptCopy.isEmpty()
            ? QStringLiteral("Qué hacer: cierra Korvel POS, regresa el archivo a %1 y vuelve a abrir Korvel POS.")
                  .arg(shown(path))
            : QStringLiteral("Todo lo que Korvel POS había guardado hasta ese momento quedó en la copia %1. Qué "
                             "hacer: cierra Korvel POS, cambia el nombre de la copia a %2 y vuelve a abrir Korvel POS.")
                  .arg(shown(keptCopy), nameOf(path));
    }
    return {message, SQLITE_ABORT_ROLLBACK, Kind::Moved, path};
}

DatabaseFileError DatabaseFileError::overwritten(const QString& path)
{
    return {QStringLiteral("Otro programa escribió en el archivo de datos %1 mientras Korvel POS estaba abierto: este "
                           "cambio no se guardó, ni se guardará ningún otro, y Korvel POS no copiará en ese archivo "
                           "los cambios que tenía pendientes. Qué hacer: cierra Korvel POS y vuelve a abrirlo: "
                           "guardará aparte, sin borrarlo, su registro de cambios y te dirá dónde. Si el archivo que "
                           "quedó no es el de tu negocio, restaura tu respaldo más reciente en Configuración → "
                           "Respaldo.")
                .arg(shown(path)),
            SQLITE_ABORT_ROLLBACK, Kind::Overwritten, path};
}

DatabaseFileError DatabaseFileError::foreignLogSetAside(const QString& path, const QString& keptAs)
{
    return {QStringLiteral("El registro de cambios %1, que quedó de un cierre inesperado, no corresponde al archivo "
                           "de datos %2 (ese archivo fue reemplazado por otra copia). Aplicarlo lo habría dañado: "
                           "Korvel POS no lo aplicó y lo guardó aparte, sin borrarlo, como %3. El archivo de datos "
                           "quedó como estaba. Qué hacer: cierra Korvel POS y vuelve a abrirlo para trabajar con ese "
                           "archivo; si no es la copia que querías usar, restaura tu respaldo más reciente en "
                           "Configuración → Respaldo.")
                .arg(shown(path + QStringLiteral("-wal")), shown(path), shown(keptAs)),
            SQLITE_CORRUPT, Kind::ForeignLogSetAside, path};
}

} // namespace korvel
