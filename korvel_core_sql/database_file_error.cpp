/*
 * Builds the Spanish messages a person reads when the database file is found damaged, replaced,
 * moved, overwritten or cut short, and packs each into an exception with an SQLite code, a kind
 * and the path. The constructor is private, so errors are made through the static functions, which
 * return the error and leave the throw to their caller. They share small helpers for quoting paths
 * and for the two long pieces of advice, restoring a backup and keeping the program open. Nothing
 * here inspects the database: what happened, and whether a copy was kept, comes in through the
 * arguments.
 */
#include "korvel_core_sql/database_file_error.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace korvel {

namespace {

// The full path between guillemets, so that a relative path still tells the person which folder to
// look in.
QString shown(const QString& path)
{
    return QStringLiteral("«") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QStringLiteral("»");
}

/** The file's own name, as the person types it back. */
QString nameOf(const QString& path)
{
    // Unlike shown(), this drops the folder: /datos/tienda.sqlite gives «tienda.sqlite», the text
    // to type when renaming a kept copy.
    return QStringLiteral("«") + QFileInfo(path).fileName() + QStringLiteral("»");
}

/** What to do with a file that must not be used again, said the same way wherever it is met. */
QString restoreAdvice()
{
    return QStringLiteral("Qué hacer: cierra Korvel POS, mueve ese archivo a otra carpeta (no lo borres), abre "
                          "Korvel POS y, en Configuración → Respaldo, restaura tu respaldo .kvrb más reciente de la "
                          "carpeta «Korvel POS Respaldos» de tus Documentos.");
}

/**
 * What to do when no copy of what the program stored could be made beside @p path: the file it holds open
 * has no name, so closing the program loses everything since. Each refused change tries the copy again.
 */
QString noCopyAdvice(const QString& path, KeptCopy::Missing missing)
{
    // The folder rather than the file is named, because that is where the copy has to be created:
    // /datos/tienda.sqlite gives «/datos».
    const QString folder = shown(QFileInfo(path).absolutePath());
    QString cause;
    QString remedy;
    // Each case sets both halves of the sentence below, the cause and its remedy. A new reason
    // without a case of its own falls to the default and gets the general wording.
    switch (missing) {
    case KeptCopy::Missing::Room:
        cause = QStringLiteral("no queda espacio en el disco de %1").arg(folder);
        remedy = QStringLiteral("libera espacio en ese disco");
        break;
    case KeptCopy::Missing::Permission:
        cause = QStringLiteral("no hay permiso para crear archivos en la carpeta %1").arg(folder);
        remedy = QStringLiteral("da permiso de escritura en esa carpeta");
        break;
    default:
        cause = QStringLiteral("no se pudo crear un archivo en la carpeta %1").arg(folder);
        remedy = QStringLiteral("revisa que la carpeta exista y que el disco funcione");
        break;
    }
    // This is the one advice here that tells the person not to close the program; the others that
    // give steps begin by closing it. Both texts go in through a single arg() call, which replaces
    // the markers in one pass, so a folder whose name contains "%2" is left as it is.
    return QStringLiteral("Korvel POS no pudo guardar aparte una copia de lo que había guardado: %1. Todo lo que "
                          "guardó, también lo vendido desde el cambio, está solo en Korvel POS abierto: no lo "
                          "cierres, o se perderá. Qué hacer: %2 y vuelve a intentar lo que estabas haciendo (por "
                          "ejemplo, cobra otra vez): Korvel POS intentará de nuevo la copia y te dirá dónde quedó. "
                          "Solo entonces podrás cerrarlo sin perder nada.")
        .arg(cause, remedy);
}

} // namespace

// The kind and path are stored beside the text so that a caller can choose what to do without
// reading the message.
DatabaseFileError::DatabaseFileError(QString message, int code, Kind kind, QString filePath)
    : SqlException(std::move(message), code)
    , _kind(kind)
    , _filePath(std::move(filePath))
{ }

// SQLite's extended codes keep the primary code in their low byte, so masking catches the variants
// too: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff is 11, which is SQLITE_CORRUPT.
bool DatabaseFileError::isCorruption(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

// Passes on the code SQLite gave, extended or not, where the other errors carry a fixed one.
DatabaseFileError DatabaseFileError::corrupt(const QString& path, int code)
{
    return {QStringLiteral("El archivo de datos de Korvel POS %1 está dañado: Korvel POS ya no guarda nada en él. ")
                    .arg(shown(path))
                + restoreAdvice(),
            code, Kind::Corrupt, path};
}

DatabaseFileError DatabaseFileError::replaced(const QString& path, const QString& keptCopy, KeptCopy::Missing missing)
{
    QString message = QStringLiteral("El archivo de datos %1 fue reemplazado por otro mientras Korvel POS estaba "
                                     "abierto: este cambio no se guardó, ni se guardará ningún otro. ")
                          .arg(shown(path));
    // An empty keptCopy means that no copy exists, and only then is missing read. The two endings
    // give opposite instructions, so passing an empty path for a copy that was made would tell the
    // person to keep the program open for nothing.
    if (keptCopy.isEmpty()) {
        message += noCopyAdvice(path, missing);
    } else {
        // The intruding file has to leave first, because it occupies the name the copy must take.
        message += QStringLiteral("Todo lo que Korvel POS había guardado hasta ese momento quedó en la copia %1. Qué "
                                  "hacer: cierra Korvel POS, mueve el archivo que quedó en lugar de %2 a otra carpeta "
                                  "(no lo borres), cambia el nombre de la copia a %3 y vuelve a abrir Korvel POS.")
                       .arg(shown(keptCopy), shown(path), nameOf(path));
    }
    // The code is 516, whose low byte is 4, so isCorruption() answers false for this error. Code
    // that needs to recognise it should look at the kind.
    return {message, SQLITE_ABORT_ROLLBACK, Kind::Replaced, path};
}

DatabaseFileError DatabaseFileError::moved(const QString& path, bool folderMoved, const QString& keptCopy,
                                           KeptCopy::Missing missing)
{
    const QString unsaved = QStringLiteral("mientras Korvel POS estaba abierto: este cambio no se guardó, ni se "
                                           "guardará ningún otro. ");
    QString message;
    // When the whole folder went, the data file went with it and is still complete, so the advice
    // is to put the folder back; keptCopy and missing are not used in this branch.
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
        // Same choice as in replaced(), but the name is free here, so the copy only needs
        // renaming, with no other file to move away first.
        message += keptCopy.isEmpty()
            ? noCopyAdvice(path, missing)
            : QStringLiteral("Todo lo que Korvel POS había guardado hasta ese momento quedó en la copia %1. Qué "
                             "hacer: cierra Korvel POS, cambia el nombre de la copia a %2 y vuelve a abrir Korvel POS.")
                  .arg(shown(keptCopy), nameOf(path));
    }
    return {message, SQLITE_ABORT_ROLLBACK, Kind::Moved, path};
}

// No copy is mentioned: the message promises that the next start will set the log aside and say
// where, which is the text openedAfterChange() supplies.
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

// The log is named by adding "-wal" to the database path, as SQLite does: tienda.sqlite has
// tienda.sqlite-wal. SQLITE_CORRUPT makes isCorruption() true here, although the message says the
// data file was left as it was.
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

DatabaseFileError DatabaseFileError::cutShort(const QString& path, const QString& keptLog)
{
    QString message = QStringLiteral("El archivo de datos %1 es más corto de lo que él mismo dice: otro programa lo "
                                     "recortó o escribió en él menos de lo que tenía, y le faltan datos. Korvel POS no "
                                     "lo abrió. ")
                          .arg(shown(path));
    // An empty keptLog means there was no log to set aside, so the sentence is left out; the
    // advice to restore a backup follows in both cases.
    if (!keptLog.isEmpty())
        message += QStringLiteral("Tampoco le aplicó su registro de cambios: lo guardó aparte, sin borrarlo, como %1. ")
                       .arg(shown(keptLog));
    return {message + restoreAdvice(), SQLITE_CORRUPT, Kind::CutShort, path};
}

// Returns plain text instead of an error, since the file did open and work can go on.
QString DatabaseFileError::openedAfterChange(const QString& path, const QString& keptLog)
{
    return QStringLiteral("Otro programa cambió el archivo de datos %1 mientras Korvel POS estaba abierto. Korvel POS "
                          "no copió en él su registro de cambios, que se había escrito para el archivo como estaba: "
                          "lo guardó aparte, sin borrarlo, como %2, y abrió el archivo tal como lo dejó el otro "
                          "programa. Si no es el archivo de tu negocio, restaura tu respaldo más reciente en "
                          "Configuración → Respaldo.")
        .arg(shown(path), shown(keptLog));
}

} // namespace korvel
