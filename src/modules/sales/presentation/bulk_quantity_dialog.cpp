/*
 * Asks the cashier for a bulk quantity, typed directly or as an amount of money that is divided by
 * the unit price. The two factories supply the texts for one shared modal layout, and the one for
 * an existing line also prefills both fields. _amountMode decides which field counts: setMode()
 * changes it together with the checked segment, the page and the focus, and quantity() reads that
 * field alone. Each edit recomputes both previews. Enter in a field and the confirm button both
 * end in submit(), which emits the quantity and does not close the dialog itself.
 */
#include "modules/sales/presentation/bulk_quantity_dialog.h"

#include "korvel_register_shared/bulk_unit.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/quantity_input.h"
#include "korvel_register_shared/quantity_text.h"
#include "modules/sales/application/quantity_texts.h"
#include "shared/widgets/field_error_label.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

namespace {

/** The starting text of a line's quantity: three decimals for kilograms, else the shortest exact form. */
QString startingQuantityText(const QString& unit, double quantity)
{
    // Trailing zeros are kept here: 0.5 becomes "0.500".
    if (usesGramInput(unit))
        return QString::number(quantity, 'f', 3);
    // The tolerance absorbs floating-point noise, so 2.9999999999 is shown as "3" and not as a
    // long fraction.
    if (std::abs(quantity - std::round(quantity)) < 1e-9)
        return QString::number(qint64(std::llround(quantity)));
    // The 17-digit text is only a probe for an exponent, which a field should not start with:
    // 0.00002 would read "2.0…e-05" and is written "0.000020". Other values use 15 digits, which
    // hide binary noise: 0.1 stays "0.1", where 17 digits give "0.10000000000000001".
    return QString::number(quantity, 'g', 17).contains(QLatin1Char('e')) ? QString::number(quantity, 'f', 6)
                                                                         : QString::number(quantity, 'g', 15);
}

/** A field with its caption and its preview line; @p error, when given, sits between the field and the preview. */
QWidget* fieldPage(const QString& label, QLineEdit* field, QLabel* preview, QLabel* error = nullptr)
{
    // Created without a parent: the layout makes the widgets added to it children of this page,
    // and the page gets its own parent when the stacked widget takes it.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label));
    layout->addWidget(field);
    if (error)
        layout->addWidget(error);
    layout->addWidget(preview);
    return page;
}

} // namespace

BulkQuantityDialog* BulkQuantityDialog::forLine(const QString& productName, const QString& unit, qint64 unitPriceCents,
                                                double quantity, qint64 subtotalCents, QWidget* parent)
{
    auto* dialog = new BulkQuantityDialog(
        {QStringLiteral("Granel · ") + productName,
         QStringLiteral("Precio unitario: ") + Money::format(unitPriceCents) + QStringLiteral(" por ") + unit,
         QStringLiteral("Por peso/cantidad"), QStringLiteral("Por monto"), QStringLiteral("Monto a cobrar"),
         QStringLiteral("Aplicar"), QStringLiteral("bulkLineQuantity"), QStringLiteral("bulkLineAmount")},
        unit, unitPriceCents, parent);
    dialog->_quantityField->setText(startingQuantityText(unit, quantity));
    // Taken from the line's subtotal, not recomputed from quantity and price, so the field starts
    // at what the line charges: 1250 cents reads "12.50".
    dialog->_amountField->setText(QString::number(double(subtotalCents) / 100.0, 'f', 2));
    dialog->updatePreviews();
    return dialog;
}

// Both fields start empty, so quantity() has no value until something is typed.
BulkQuantityDialog* BulkQuantityDialog::forProduct(const QString& displayName, const QString& unit,
                                                   qint64 salePriceCents, QWidget* parent)
{
    auto* dialog = new BulkQuantityDialog(
        {QStringLiteral("Cantidad · ") + displayName,
         QStringLiteral("Precio: ") + Money::format(salePriceCents) + QStringLiteral(" por ") + unit,
         QStringLiteral("Por cantidad"), QStringLiteral("Por importe"), QStringLiteral("Importe a cobrar"),
         QStringLiteral("Agregar"), QStringLiteral("bulkProductQuantity"), QStringLiteral("bulkProductAmount")},
        unit, salePriceCents, parent);
    // While it is open, the field of the current mode takes back a focus that nothing holds.
    connect(qApp, &QApplication::focusChanged, dialog, [dialog](QWidget*, QWidget* now) {
        // Deferred until the focus change under way is over. Setting the mode it already has
        // changes no page and only focuses the field again. The dialog is the timer's context, so
        // a dialog destroyed meanwhile is not touched.
        if (now == nullptr && dialog->isVisible())
            QTimer::singleShot(0, dialog, [dialog] { dialog->setMode(dialog->_amountMode); });
    });
    return dialog;
}

BulkQuantityDialog::BulkQuantityDialog(const Texts& texts, const QString& unit, qint64 unitPriceCents, QWidget* parent)
    : QDialog(parent)
    , _unit(unit)
    , _unitPriceCents(unitPriceCents)
{
    setObjectName(QStringLiteral("bulkQuantityDialog"));
    setWindowTitle(texts.title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(texts.title);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    layout->addWidget(title);
    layout->addWidget(new QLabel(texts.priceLine));

    auto* segments = new QHBoxLayout;
    // The group is exclusive by default: checking one segment unchecks the other, which is why
    // setMode() checks only one.
    auto* group = new QButtonGroup(this);
    _quantitySegment = new QPushButton(texts.quantitySegment);
    _amountSegment = new QPushButton(texts.amountSegment);
    for (QPushButton* segment : {_quantitySegment, _amountSegment}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // A click on a segment leaves the keyboard where it is; setMode() then moves it to the
        // field of the new mode.
        segment->setFocusPolicy(Qt::NoFocus);
        group->addButton(segment);
        segments->addWidget(segment);
    }
    layout->addLayout(segments);
    connect(_quantitySegment, &QPushButton::clicked, this, [this] { setMode(false); });
    connect(_amountSegment, &QPushButton::clicked, this, [this] { setMode(true); });

    _quantityField = new QLineEdit;
    _quantityField->setObjectName(texts.quantityObjectName);
    _amountField = new QLineEdit;
    _amountField->setObjectName(texts.amountObjectName);
    _quantityPreview = new QLabel;
    _quantityPreview->setObjectName(QStringLiteral("bulkQuantityPreview"));
    _amountPreview = new QLabel;
    _amountPreview->setObjectName(QStringLiteral("bulkAmountPreview"));
    // The order of the two pages matters: setMode() selects quantity as index 0 and amount as
    // index 1.
    _pages = new QStackedWidget;
    // A quantity or an amount it cannot read ("2,500", "1,000.50", a third decimal) says why under the field instead
    // of adding nothing.
    _pages->addWidget(fieldPage(QuantityTexts::fieldLabel(unit), _quantityField, _quantityPreview,
                                FieldErrorLabel::watching(_quantityField, &QuantityText::refusal)));
    _pages->addWidget(fieldPage(texts.amountLabel, _amountField, _amountPreview,
                                FieldErrorLabel::watching(_amountField, [](const QString& text) {
                                    return EntryBounds::amountRefusal(text, AmountSign::NotNegative);
                                })));
    layout->addWidget(_pages);
    for (QLineEdit* field : {_quantityField, _amountField}) {
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, &BulkQuantityDialog::updatePreviews);
        connect(field, &QLineEdit::returnPressed, this, &BulkQuantityDialog::submit);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
    auto* confirm = new QPushButton(texts.confirm);
    confirm->setObjectName(QStringLiteral("bulkConfirmButton"));
    for (QPushButton* button : {cancel, confirm}) {
        // In a QDialog, Enter also clicks the default button, and an auto-default button can
        // become it. With this off here and on the segments, Enter in a field acts through
        // returnPressed alone and submits once.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &BulkQuantityDialog::submit);
    setMinimumWidth(380);
    // Comes last because it uses the segments, pages and fields built above.
    setMode(false);
}

// Gives the quantity of the current mode, or none when the text cannot be read or the result is
// not a positive finite number.
std::optional<double> BulkQuantityDialog::quantity() const
{
    std::optional<double> value;
    if (_amountMode) {
        const std::optional<qint64> cents = EntryBounds::readAmount(_amountField->text(), AmountSign::NotNegative);
        // The price check prevents a division by zero. The quotient is not rounded: 5000 cents at
        // 2500 per unit give 2, and 1000 at 3000 give 0.333….
        if (cents && *cents > 0 && _unitPriceCents > 0)
            value = double(*cents) / double(_unitPriceCents);
    } else {
        value = quantityFromInputForUnit(_quantityField->text(), _unit);
    }
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!value || !(*value > 0) || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// Neither field's text is changed, so switching back finds what was typed before.
void BulkQuantityDialog::setMode(bool amount)
{
    _amountMode = amount;
    (amount ? _amountSegment : _quantitySegment)->setChecked(true);
    _pages->setCurrentIndex(amount ? 1 : 0);
    QLineEdit* field = amount ? _amountField : _quantityField;
    // Focus is set from the event loop, once the click or key that switched the mode has been
    // handled. The field is the context, so nothing runs after it is destroyed.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

void BulkQuantityDialog::updatePreviews()
{
    const std::optional<double> typed = quantityFromInputForUnit(_quantityField->text(), _unit);
    // Quantity times cents per unit, rounded to whole cents: 1.5 at 2000 shows the money text of
    // 3000 cents. Unreadable text clears the preview.
    _quantityPreview->setText(typed ? QStringLiteral("≈ ") + Money::format(roundedCents(*typed * _unitPriceCents))
                                    : QString());
    const std::optional<qint64> cents = EntryBounds::readAmount(_amountField->text(), AmountSign::NotNegative);
    _amountPreview->setText(cents && _unitPriceCents > 0 ? QStringLiteral("≈ ")
                                    + QuantityTexts::preview(_unit, double(*cents) / double(_unitPriceCents))
                                                         : QString());
}

void BulkQuantityDialog::submit()
{
    // Without a valid quantity nothing is emitted and the dialog stays as it is.
    if (const std::optional<double> value = quantity())
        Q_EMIT submitted(*value);
}

bool BulkQuantityDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // With only two modes, Tab and Backtab do the same. Returning true keeps the key from
            // the field, so Qt's own focus move to the next widget does not happen as well.
            setMode(!_amountMode);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace korvel
