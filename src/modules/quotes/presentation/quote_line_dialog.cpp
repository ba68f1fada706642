/*
 * Edits a copy of one quote line. The constructor fills two text fields from the line and wires
 * the buttons, and save() parses the fields back into a new line. The outcome leaves by signal,
 * saved or removed, which goes out before accept() closes the dialog, so whoever opens it must be
 * connected first and must apply the change itself.
 */
#include "modules/quotes/presentation/quote_line_dialog.h"

#include "korvel_register_shared/entry_bounds.h"
#include "modules/quotes/application/quote_draft.h"
#include "modules/quotes/presentation/piece_quantity_dialog.h"
#include "shared/widgets/field_error_label.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

// Cents become plain text with two decimals and no currency sign, so 1250 starts out as "12.50".
// The fields are then the working state; _line keeps the values the dialog was opened with.
QuoteLineDialog::QuoteLineDialog(const QuoteLine& line, const QString& displayName, QWidget* parent)
    : QDialog(parent)
    , _line(line)
    , _quantity(new QLineEdit(QuoteDraft::quantityText(line.quantity)))
    , _price(new QLineEdit(QString::number(double(line.unitPriceCents) / 100.0, 'f', 2)))
{
    setObjectName(QStringLiteral("quoteLineDialog"));
    setWindowTitle(displayName);
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(displayName);
    title->setProperty("role", QStringLiteral("heading"));
    title->setWordWrap(true);
    layout->addWidget(title);
    _quantity->setObjectName(QStringLiteral("lineQuantityField"));
    _quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _price->setObjectName(QStringLiteral("linePriceField"));
    _price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Cantidad"), _quantity);
    form->addRow(FieldErrorLabel::watching(_quantity, &PieceQuantityDialog::quantityError));
    form->addRow(QStringLiteral("Precio unitario"), _price);
    form->addRow(FieldErrorLabel::forAmount(_price));
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelLineButton"));
    cancel->setProperty("flat", true);
    cancel->setAutoDefault(false);
    auto* remove = new QPushButton(QStringLiteral("Quitar"));
    remove->setObjectName(QStringLiteral("removeLineButton"));
    remove->setProperty("flat", true);
    remove->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Guardar"));
    save->setObjectName(QStringLiteral("saveLineButton"));
    // As the default button, this one also answers Enter pressed in either field.
    save->setDefault(true);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Removal closes with accept() just like saving, so the dialog's result code can't tell the
    // two apart; only the signal does.
    connect(remove, &QPushButton::clicked, this, [this] {
        Q_EMIT removed();
        accept();
    });
    connect(save, &QPushButton::clicked, this, &QuoteLineDialog::save);
    _quantity->selectAll();
    setFocusProxy(_quantity);
}

// Both fields are parsed before anything is emitted. If either gives no value, the method returns
// without closing, and the typed text stays there to be corrected.
void QuoteLineDialog::save()
{
    const std::optional<double> quantity = PieceQuantityDialog::readQuantity(_quantity->text());
    const std::optional<qint64> price = EntryBounds::readAmount(_price->text(), AmountSign::NotNegative);
    if (!quantity || !price || *price < 0)
        return;
    // Starting from the original line carries its other fields over unchanged; only quantity and
    // unit price are replaced.
    QuoteLine line = _line;
    line.quantity = *quantity;
    line.unitPriceCents = *price;
    Q_EMIT saved(line);
    accept();
}

} // namespace korvel
