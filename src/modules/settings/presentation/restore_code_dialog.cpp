/*
 * Asks for one or more restore codes in a dialog whose fields are built from a list of labels. The
 * two factory functions choose the texts and the number of fields, and the caller opens the dialog
 * and reads codes() once it is accepted. The labels must not be empty, since the constructor and
 * showEvent both focus the first field.
 */
#include "modules/settings/presentation/restore_code_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace korvel {

RestoreCodeDialog::RestoreCodeDialog(QWidget* parent, const QString& title, const QStringList& labels,
                                     const QString& help, const QString& acceptText)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("restoreCodeDialog"));
    setWindowTitle(title);
    // Closing deletes the dialog, so it belongs on the heap and codes() must be read while the
    // result is being handled.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* heading = new QLabel(title);
    heading->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    layout->addWidget(heading);
    for (const QString& label : labels) {
        auto* caption = new QLabel(label);
        auto* field = new QLineEdit;
        // Numbered before the field is added to the list, so the first is restoreCodeField0 and a
        // third would be restoreCodeField2.
        field->setObjectName(QStringLiteral("restoreCodeField%1").arg(_fields.size()));
        field->setEchoMode(QLineEdit::Password);
        // These are hints for on-screen keyboards; they do not filter what a hardware keyboard
        // types.
        field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        field->setMinimumWidth(320);
        field->setMaxLength(32);
        caption->setBuddy(field);
        layout->addWidget(caption);
        layout->addWidget(field);
        _fields << field;
    }
    if (!help.isEmpty()) {
        auto* helpLine = new QLabel(help);
        helpLine->setProperty("role", QStringLiteral("muted"));
        layout->addWidget(helpLine);
    }
    auto* buttons = new QDialogButtonBox;
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QPushButton* acceptButton = buttons->addButton(acceptText, QDialogButtonBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("restoreCodeCancel"));
    acceptButton->setObjectName(QStringLiteral("restoreCodeAccept"));
    acceptButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Enter moves on to the next field and, in the last one, answers like the accept button.
    for (qsizetype i = 0; i < _fields.size(); ++i) {
        // value() gives null past the end where operator[] may not be used: with three fields, i =
        // 2 asks for index 3, and null marks the last field.
        QLineEdit* next = _fields.value(i + 1);
        connect(_fields[i], &QLineEdit::returnPressed, this, [this, next] {
            if (next)
                next->setFocus();
            else
                accept();
        });
    }
    _fields.front()->setFocus();
}

RestoreCodeDialog* RestoreCodeDialog::askRestoreCode(QWidget* parent)
{
    return new RestoreCodeDialog(parent, QStringLiteral("Clave de restauración"), {QStringLiteral("Clave numérica")},
                                 QStringLiteral("La clave es independiente de los PIN de usuarios."),
                                 QStringLiteral("Continuar"));
}

// codes() then holds the current code at 0, the new one at 1 and its confirmation at 2. The empty
// help text leaves out the help line.
RestoreCodeDialog* RestoreCodeDialog::askCodeChange(QWidget* parent)
{
    return new RestoreCodeDialog(parent, QStringLiteral("Cambiar clave de restauración"),
                                 {QStringLiteral("Clave actual"), QStringLiteral("Nueva clave (4 a 12 dígitos)"),
                                  QStringLiteral("Confirmar nueva clave")},
                                 {}, QStringLiteral("Guardar"));
}

void RestoreCodeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Puts the cursor in the first field each time the dialog appears, wherever it was before.
    _fields.front()->setFocus(Qt::OtherFocusReason);
}

// Gives one entry per label in the same order. Outer spaces are removed, and a field left blank
// yields an empty string instead of being skipped, so positions stay fixed.
QStringList RestoreCodeDialog::codes() const
{
    QStringList codes;
    for (const QLineEdit* field : _fields)
        codes << field->text().trimmed();
    return codes;
}

} // namespace korvel
