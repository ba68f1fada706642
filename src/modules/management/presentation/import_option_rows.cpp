/*
 * Builds the shared parts of the import option dialogs. A caller takes the column from
 * importOptionsFrame, adds its ticks to it, and calls addImportOptionButtons last, because each
 * call appends below what is already there.
 */
#include "modules/management/presentation/import_option_rows.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

QVBoxLayout* importOptionsFrame(QDialog* dialog, const QString& title)
{
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(460);
    auto* column = new QVBoxLayout(dialog);
    column->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("importOptionsTitle"));
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold;"));
    column->addWidget(heading);
    return column;
}

QCheckBox* addImportOptionRow(QVBoxLayout* column, const QString& objectName, const QString& title,
                              const QString& explanation, QLabel** explanationLabel)
{
    auto* tick = new QCheckBox(title);
    tick->setObjectName(objectName);
    tick->setChecked(true);
    column->addWidget(tick);
    // A caller that asks for the label gets one even when the text is empty, so it can fill it in
    // later. With neither text nor pointer, no label is made.
    if (!explanation.isEmpty() || explanationLabel) {
        auto* text = new QLabel(explanation);
        text->setObjectName(objectName + QStringLiteral("Explanation"));
        text->setWordWrap(true);
        // The left margin of 24 sets the explanation in below the tick's title.
        text->setContentsMargins(24, 0, 0, 4);
        text->setProperty("role", QStringLiteral("muted"));
        column->addWidget(text);
        if (explanationLabel)
            *explanationLabel = text;
    }
    return tick;
}

void addImportOptionButtons(QDialog* dialog, QVBoxLayout* column)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Buttons in a QDialog are auto-default unless told otherwise; with this off, Enter does not
    // press "Cancelar" even when it has the focus.
    cancel->setAutoDefault(false);
    auto* accept = new QPushButton(QStringLiteral("Importar"));
    accept->setObjectName(QStringLiteral("importButton"));
    accept->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    column->addSpacing(8);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
}

} // namespace korvel
