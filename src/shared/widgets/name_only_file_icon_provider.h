#pragma once

#include <QAbstractFileIconProvider>
#include <QIcon>

namespace korvel {

/**
 * Icons and type names for our file dialogs taken from the file's name and kind alone, never from its
 * contents. The toolkit's own provider opens every listed file to guess its type; opening and closing
 * the database's files from this process drops SQLite's locks on them (POSIX locks belong to the
 * process), and another program can then delete the live write-ahead log under us.
 *
 * The dialog's file gatherer calls it from its own thread: it only hands out icons built beforehand.
 * Build it on the UI thread.
 */
class NameOnlyFileIconProvider : public QAbstractFileIconProvider
{
public:
    NameOnlyFileIconProvider();

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    /** "Carpeta", "Archivo CSV" (the extension in capitals), or "Archivo" without an extension. */
    QString type(const QFileInfo& info) const override;

    /** The one provider that our dialogs share; made on first use, kept until the process ends. */
    static NameOnlyFileIconProvider& shared();

private:
    QIcon _folder;
    QIcon _file;
    QIcon _drive;
};

} // namespace korvel
