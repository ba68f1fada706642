#include "shared/widgets/name_only_file_icon_provider.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

namespace korvel {

NameOnlyFileIconProvider::NameOnlyFileIconProvider()
    : _folder(QApplication::style()->standardIcon(QStyle::SP_DirIcon))
    , _file(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
    , _drive(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon))
{ }

QIcon NameOnlyFileIconProvider::icon(IconType type) const
{
    switch (type) {
    case Folder:
        return _folder;
    case Drive:
    case Computer:
    case Network:
        return _drive;
    case Trashcan:
    case File:
        break;
    }
    return _file;
}

QIcon NameOnlyFileIconProvider::icon(const QFileInfo& info) const
{
    // isDir() and isRoot() read the file's status only; nothing here opens the file.
    if (info.isRoot())
        return _drive;
    return info.isDir() ? _folder : _file;
}

QString NameOnlyFileIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("Carpeta");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("Archivo") : QStringLiteral("Archivo ") + suffix.toUpper();
}

NameOnlyFileIconProvider& NameOnlyFileIconProvider::shared()
{
    // Never destroyed: a dialog's gatherer thread may still hold it while the application ends.
    static auto* const provider = new NameOnlyFileIconProvider;
    return *provider;
}

} // namespace korvel
