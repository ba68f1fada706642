#include "shared/widgets/file_dialog.h"

#include "shared/widgets/name_only_file_icon_provider.h"

#include <QFileSystemModel>
#include <QPointer>
#include <QSortFilterProxyModel>

namespace korvel {

namespace {

/** Hides SQLite's side files from the dialog's views. */
class HideDatabaseSideFiles : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
        return !FileDialog::isDatabaseSideFile(index.data(QFileSystemModel::FileNameRole).toString());
    }
};

/** Runs @p dialog modally; the first chosen file, or an empty text. */
QString chosenFile(QFileDialog* dialog)
{
    const QPointer<QFileDialog> guard(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!guard)
        return {};
    const QString chosen = accepted ? dialog->selectedFiles().value(0) : QString();
    dialog->deleteLater();
    return chosen;
}

} // namespace

namespace FileDialog {

QFileDialog* create(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                    QFileDialog::AcceptMode mode)
{
    auto* dialog = new QFileDialog(parent, caption);
    // The platform's own dialog would guess types from contents where our provider cannot reach.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Set before the folder, so that nothing is listed with the toolkit's provider first.
    dialog->setIconProvider(&NameOnlyFileIconProvider::shared());
    dialog->setProxyModel(new HideDatabaseSideFiles(dialog));
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    dialog->setDirectory(folder);
    return dialog;
}

QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return chosenFile(create(parent, caption, folder, filter, QFileDialog::AcceptOpen));
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& suggestedName,
                     const QString& filter)
{
    QFileDialog* dialog = create(parent, caption, folder, filter, QFileDialog::AcceptSave);
    dialog->selectFile(suggestedName);
    return chosenFile(dialog);
}

bool isDatabaseSideFile(const QString& fileName)
{
    for (const char16_t* suffix : {u".sqlite-wal", u".sqlite-shm", u".sqlite-journal"}) {
        if (fileName.endsWith(QStringView(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace FileDialog

} // namespace korvel
