#include "shared/widgets/file_dialog.h"

#include "korvel_core_sql/database_file_guard.h"
#include "shared/widgets/name_only_file_icon_provider.h"

#include <QFileSystemModel>
#include <QMessageBox>
#include <QPointer>
#include <QSortFilterProxyModel>

namespace korvel {

namespace {

const QSize DefaultSize(880, 540);

/** Hides SQLite's side files from the dialog's views. */
class HideDatabaseSideFiles : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
        return !DatabaseFileGuard::isDatabaseSideFileName(index.data(QFileSystemModel::FileNameRole).toString());
    }
};

/**
 * Runs @p dialog modally; the first chosen file, or an empty text. A typed name or a link can reach
 * files the list hides: the database's own files are refused and the dialog asked again.
 */
QString chosenFile(QFileDialog* dialog)
{
    const QPointer<QFileDialog> guard(dialog);
    for (;;) {
        const bool accepted = dialog->exec() == QDialog::Accepted;
        if (!guard)
            return {};
        const QString chosen = accepted ? dialog->selectedFiles().value(0) : QString();
        if (chosen.isEmpty() || !DatabaseFileGuard::refuses(chosen)) {
            dialog->deleteLater();
            return chosen;
        }
        QMessageBox::warning(dialog, QStringLiteral("Archivo no permitido"), DatabaseFileGuard::refusalMessage());
        if (!guard)
            return {};
    }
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
    // The toolkit's own size cuts the names, sizes and types short on the shop's screens.
    dialog->resize(DefaultSize);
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

} // namespace FileDialog

} // namespace korvel
