/*
 * Builds the page for data that could not be opened and fills it from the error it is given. The
 * constructor lays out the widgets and leaves title, message and advice empty; showError() then
 * takes the message from the error itself and picks title and advice by the error's dynamic type.
 * It may be called again with another error: each path through it sets all three texts, so nothing
 * of the previous failure stays on screen.
 */
#include "app/startup_failure_page.h"

#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/database_write_error.h"
#include "korvel_core_sql/sql_error.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Plain text keeps a "<" or "&" in a path or an error message from being read as markup. The text
// can be selected with the mouse, so the file's path can be copied.
QLabel* wrappedLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString newerVersionAdvice(const QString& filePath)
{
    const QString file = QDir::toNativeSeparators(filePath);
    return QStringLiteral("Tus datos no se modificaron. Están en el archivo:\n%1\n\n"
                          "Qué hacer:\n"
                          "1. Instala la versión más reciente de Korvel POS (la que usó este archivo por última vez) "
                          "y ábrela de nuevo.\n"
                          "2. Si prefieres seguir con esta versión y volver a un respaldo: cierra Korvel POS, mueve "
                          "ese archivo a otra carpeta (no lo borres), abre Korvel POS y, en Configuración → "
                          "Respaldo, restaura un respaldo .kvrb de la carpeta «Korvel POS Respaldos» de tus "
                          "Documentos.")
        .arg(file);
}

} // namespace

StartupFailurePage::StartupFailurePage(QWidget* parent)
    : QWidget(parent)
    , _title(new QLabel(this))
    , _message(wrappedLabel(QStringLiteral("startupFailureMessageLabel"), this))
    , _advice(wrappedLabel(QStringLiteral("startupFailureAdviceLabel"), this))
    , _close(new QPushButton(QStringLiteral("Cerrar Korvel POS"), this))
{
    setObjectName(QStringLiteral("startupFailurePage"));
    _title->setObjectName(QStringLiteral("startupFailureTitleLabel"));
    _title->setWordWrap(true);
    QFont titleFont = _title->font();
    // Relative to the inherited font: a 10 pt base gives a 16 pt title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    QFont messageFont = _message->font();
    messageFont.setPointSizeF(messageFont.pointSizeF() * 1.15);
    _message->setFont(messageFont);
    _close->setObjectName(QStringLiteral("closeApplicationButton"));
    _close->setMinimumHeight(40);
    // window() is asked at the click, not here, because the page may be placed inside its window
    // after construction.
    connect(_close, &QPushButton::clicked, this, [this] { window()->close(); });

    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    column->addWidget(_title);
    column->addWidget(_message);
    column->addWidget(_advice);
    column->addSpacing(8);
    column->addWidget(_close, 0, Qt::AlignLeft);

    // Centred by stretches, not by alignment: an aligned box gets its size hint and cuts the wrapped
    // advice short.
    auto* box = new QWidget(this);
    // Installing the layout makes box the parent of the labels and the button, which were created
    // as children of the page.
    box->setLayout(column);
    box->setMaximumWidth(720);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // The box grows first, up to its maximum; the stretches share what is left. With 1000 px
    // inside the margins it takes 720 and leaves 140 on each side.
    row->addWidget(box, 1);
    row->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->addStretch();
    outer->addLayout(row);
    outer->addStretch(2);
    // Focus given to the page lands on the button, so the keyboard can close the window.
    setFocusProxy(_close);
}

void StartupFailurePage::showError(const KorvelError& error)
{
    _message->setText(error.message());
    // The pointer form of dynamic_cast gives null on a mismatch, so an error that fails one test
    // goes on to the next and ends at the general advice.
    if (const auto* newer = dynamic_cast<const NewerSchemaError*>(&error)) {
        _title->setText(QStringLiteral("Korvel POS no puede abrir tus datos con esta versión"));
        _advice->setText(newerVersionAdvice(newer->filePath()));
        return;
    }
    // Holds for all the remaining kinds; only a corrupt file replaces it below.
    _title->setText(QStringLiteral("Korvel POS no pudo abrir tus datos"));
    if (const auto* file = dynamic_cast<const DatabaseFileError*>(&error)) {
        // The message names the files and what to do; nothing is tried again until the next start.
        if (file->kind() == DatabaseFileError::Kind::Corrupt)
            _title->setText(QStringLiteral("El archivo de datos de Korvel POS está dañado"));
        // Cleared rather than left alone, since an earlier call may have put advice here that
        // promises another try.
        _advice->setText(QString());
        return;
    }
    if (dynamic_cast<const DatabaseWriteError*>(&error) != nullptr) {
        // The message says what to put right; the router keeps trying meanwhile.
        _advice->setText(QStringLiteral("Tus datos no se modificaron. En cuanto lo resuelvas, Korvel POS los "
                                        "abrirá por sí solo."));
        return;
    }
    _advice->setText(QStringLiteral("Korvel POS lo intentará de nuevo en unos segundos. Si el problema sigue, "
                                    "cierra Korvel POS y vuelve a abrirlo."));
}

// Read back from the label, so it is empty until the first showError().
QString StartupFailurePage::message() const
{
    return _message->text();
}

} // namespace korvel
