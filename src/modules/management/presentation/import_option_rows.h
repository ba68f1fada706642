#pragma once

#include <QString>

class QCheckBox;
class QDialog;
class QLabel;
class QVBoxLayout;

namespace korvel {

/** The frame both import option dialogs share: a 460-pixel dialog with its title and a column of ticks. */
QVBoxLayout* importOptionsFrame(QDialog* dialog, const QString& title);

/** A tick in front of its title, checked, with its explanation below when given (the label, or nullptr). */
QCheckBox* addImportOptionRow(QVBoxLayout* column, const QString& objectName, const QString& title,
                              const QString& explanation = {}, QLabel** explanationLabel = nullptr);

/** "Cancelar" (Escape) and "Importar" (the default button) at the bottom of @p column. */
void addImportOptionButtons(QDialog* dialog, QVBoxLayout* column);

} // namespace korvel
