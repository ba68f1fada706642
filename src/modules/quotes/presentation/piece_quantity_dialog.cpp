/*
 * Asks for a number of pieces and emits submitted() with it. The text is judged by two separate
 * functions: quantityError() feeds the label under the field, while readQuantity() decides in
 * submit() whether the dialog may close. Both parse with QuantityText, so the message and the
 * decision see the same number.
 */
#include "modules/quotes/presentation/piece_quantity_dialog.h"

#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/quantity_text.h"
#include "shared/widgets/field_error_label.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

namespace korvel {

PieceQuantityDialog::PieceQuantityDialog(const QString& displayName, QWidget* parent)
    : QDialog(parent)
    , _quantity(new QLineEdit(QStringLiteral("1")))
{
    setObjectName(QStringLiteral("pieceQuantityDialog"));
    setWindowTitle(QStringLiteral("Piezas · ") + displayName);
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Piezas · ") + displayName);
    title->setProperty("role", QStringLiteral("heading"));
    title->setWordWrap(true);
    layout->addWidget(title);
    _quantity->setObjectName(QStringLiteral("pieceQuantityField"));
    _quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // With the preset 1 selected, the first typed digit replaces it: typing 5 gives 5, not 15.
    _quantity->selectAll();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Cuántas piezas"), _quantity);
    form->addRow(FieldErrorLabel::watching(_quantity, &PieceQuantityDialog::quantityError));
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelPiecesButton"));
    cancel->setProperty("flat", true);
    // Keeps "Agregar" the dialog's default button when this one gets the focus.
    cancel->setAutoDefault(false);
    auto* add = new QPushButton(QStringLiteral("Agregar"));
    add->setObjectName(QStringLiteral("addPiecesButton"));
    add->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &PieceQuantityDialog::submit);
    // Focus given to the dialog, as when a caller runs setFocus() on it after open(), lands in the
    // field.
    setFocusProxy(_quantity);
}

std::optional<double> PieceQuantityDialog::readQuantity(const QString& text)
{
    const std::optional<double> value = QuantityText::read(text);
    return value && *value > 0 && EntryBounds::isAcceptedQuantity(*value) ? value : std::nullopt;
}

QString PieceQuantityDialog::quantityError(const QString& text)
{
    // QuantityText's own refusal wins; the size message appears only for text it does not refuse.
    if (QString refusal = QuantityText::refusal(text); !refusal.isEmpty())
        return refusal;
    const std::optional<double> value = QuantityText::read(text);
    return value && !EntryBounds::isAcceptedQuantity(*value) ? EntryBounds::tooLargeQuantityMessage() : QString();
}

void PieceQuantityDialog::submit()
{
    if (const std::optional<double> quantity = readQuantity(_quantity->text())) {
        // Emitted before accept(), so directly connected receivers have taken the number by the
        // time finished() fires.
        Q_EMIT submitted(*quantity);
        accept();
    }
}

} // namespace korvel
