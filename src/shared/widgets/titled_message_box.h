#pragma once

#include <QMessageBox>
#include <QString>

namespace korvel {

/**
 * A message box that deletes itself when closed, with its title repeated in bold above the text: not
 * every window manager shows a dialog's title bar, and the title often carries the news ("Venta
 * guardada; ticket no impreso"). The caller adds the buttons and opens it.
 */
QMessageBox* titledMessageBox(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                              QMessageBox::Icon icon = QMessageBox::NoIcon);

} // namespace korvel
