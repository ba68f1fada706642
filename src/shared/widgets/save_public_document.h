#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace korvel {

/**
 * The platform's save-location dialog: the caption, the suggested file name and one filter such as
 * "Catálogo (*.csv)"; the chosen path, or an empty text when the user cancelled.
 */
using SaveLocationDialog = std::function<QString(QWidget* parent, const QString& caption, const QString& suggestedName,
                                                 const QString& filter)>;

/**
 * The platform's open-file dialog: the caption and one filter such as "Imagen del logo (*.png *.jpg)";
 * the chosen file's full path, or an empty text when the user cancelled. Screens take one so tests can
 * answer it.
 */
using OpenFileDialog = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;

/** The standard open dialog of the toolkit. */
QString askOpenLocation(QWidget* parent, const QString& caption, const QString& filter);

/** The standard save dialog of the toolkit. */
QString askSaveLocation(QWidget* parent, const QString& caption, const QString& suggestedName, const QString& filter);

/**
 * Asks where to save a text file (one file type: @p typeLabel with @p extension, without its dot) and
 * writes @p text there as UTF-8 without a byte-order mark, replacing a file that exists; the file
 * appears whole or not at all. A chosen name without the extension gets it added. Gives the path, or nothing when the
 * user cancelled (nothing is written). Throws KorvelError, with a Spanish message, when the file cannot be written or
 * is one of the database's files (DatabaseFileGuard).
 */
std::optional<QString> savePublicTextFile(QWidget* parent, const QString& text, const QString& extension,
                                          const QString& suggestedName, const QString& typeLabel,
                                          const SaveLocationDialog& dialog = &askSaveLocation);

} // namespace korvel
