#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

namespace korvel {

/**
 * The one way our file dialogs are made. They are the toolkit's own dialogs with two guards for the
 * folder where the database lives: icons and types come from names only (NameOnlyFileIconProvider), so
 * listing a folder never opens a file, and SQLite's side files ("-wal", "-shm", "-journal") are never
 * listed, and a chosen path that DatabaseFileGuard refuses is refused here too, so nobody picks one.
 */
namespace FileDialog {

/** A dialog on @p folder with one filter such as "Catálogo (*.csv)", owned by @p parent. */
QFileDialog* create(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                    QFileDialog::AcceptMode mode);

/** Asks for an existing file in @p folder; its full path, or an empty text when cancelled. */
QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

/**
 * Asks where to save, starting in @p folder with @p suggestedName; the chosen path, or an empty text
 * when cancelled. Replacing a file that exists is confirmed first.
 */
QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& suggestedName,
                     const QString& filter);

} // namespace FileDialog

} // namespace korvel
