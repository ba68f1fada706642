/*
 * Asks a question in a modal dialog and turns the answer into a bool. The cancel button rejects
 * and the confirming button accepts; exec blocks the caller until one of them, or closing, ends
 * the dialog. The dialog lives on the stack and owns its widgets, so all of them are destroyed on
 * return.
 */
#include "modules/products/presentation/confirm_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

bool confirmDialog(QWidget* parent, const QString& title, const QString& text, const QString& cancelLabel,
                   const QString& confirmLabel)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("confirmDialog"));
    dialog.setWindowTitle(title);
    dialog.setMinimumWidth(420);
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(title, &dialog);
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    auto* body = new QLabel(text, &dialog);
    body->setWordWrap(true);
    layout->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(cancelLabel, &dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* confirm = new QPushButton(confirmLabel, &dialog);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    // A styled button loses its native look, so the sheet draws its own border to show when Tab
    // has reached it.
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: #C62828; color: white; padding: 4px 12px; }"
                                          "QPushButton:focus { border: 2px solid palette(highlight); }"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
    // In a QDialog the focused auto-default button answers Enter, so this focus decides what Enter
    // does.
    cancel->setFocus();
    return dialog.exec() == QDialog::Accepted;
}

} // namespace korvel
