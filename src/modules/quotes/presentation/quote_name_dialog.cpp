/*
 * Asks for an optional text that identifies a quote. Both buttons run choose(), which emits the
 * text and then accepts, while Escape takes QDialog's own reject path and emits nothing. A caller
 * can therefore tell an empty name, which is an answer, from a cancelled dialog.
 */
#include "modules/quotes/presentation/quote_name_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

// The preset goes into the field as editable text, so confirming without typing hands it back,
// trimmed.
QuoteNameDialog::QuoteNameDialog(const QString& preset, QWidget* parent)
    : QDialog(parent)
    , _name(new QLineEdit(preset))
{
    setObjectName(QStringLiteral("quoteNameDialog"));
    setWindowTitle(QStringLiteral("Identificador de la cotización / pedido"));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Identificador de la cotización / pedido"));
    title->setProperty("role", QStringLiteral("heading"));
    auto* text = new QLabel(QStringLiteral("Ingresa el nombre del cliente o referencia para identificarlo rápidamente "
                                           "(opcional):"));
    text->setWordWrap(true);
    auto* label = new QLabel(QStringLiteral("Nombre del cliente / Pedido"));
    _name->setObjectName(QStringLiteral("quoteNameField"));
    _name->setPlaceholderText(QStringLiteral("Ej. Juan, Cocina Doña Mary"));
    // This action is only an icon inside the field; nothing is connected to it.
    _name->addAction(style()->standardIcon(QStyle::SP_FileDialogInfoView), QLineEdit::LeadingPosition);
    label->setBuddy(_name);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(label);
    layout->addWidget(_name);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* skip = new QPushButton(QStringLiteral("Omitir / Continuar"));
    skip->setObjectName(QStringLiteral("skipQuoteNameButton"));
    skip->setProperty("flat", true);
    skip->setAutoDefault(false);
    auto* proceed = new QPushButton(QStringLiteral("Continuar"));
    proceed->setObjectName(QStringLiteral("continueQuoteNameButton"));
    proceed->setDefault(true);
    buttons->addWidget(skip);
    buttons->addWidget(proceed);
    layout->addLayout(buttons);
    // Skipping doesn't clear the field: text already typed or preset is still handed over, exactly
    // as with the other button.
    connect(skip, &QPushButton::clicked, this, &QuoteNameDialog::choose);
    connect(proceed, &QPushButton::clicked, this, &QuoteNameDialog::choose);
    setFocusProxy(_name);
}

// Text made only of spaces trims to an empty string and is still emitted, so receivers must accept
// an empty name.
void QuoteNameDialog::choose()
{
    Q_EMIT chosen(_name->text().trimmed());
    accept();
}

} // namespace korvel
