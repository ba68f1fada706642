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

DatabaseFileError DatabaseFileError::replaced(const QString& path)
{
    return {QStringLiteral("El archivo de datos %1 fue reemplazado por otro mientras Korvel POS estaba abierto: este "
                           "cambio no se guardó, ni se guardará ningún otro. Qué hacer: cierra Korvel POS y vuelve a "
                           "abrirlo; si el archivo que quedó en su lugar no es el de tu negocio, restaura tu respaldo "
                           "más reciente en Configuración → Respaldo.")
                .arg(shown(path)),
            SQLITE_ABORT_ROLLBACK, Kind::Replaced, path};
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
