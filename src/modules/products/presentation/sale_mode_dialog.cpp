/*
 * Provides the common frame of the dialogs that add a sale mode: heading, a column of fields, and
 * the cancel and add buttons. The add functions put captioned controls into the column and
 * register error labels for prices and quantities. Pressing "Agregar" checks those labels, reads
 * the mode with readMode() and passes it to _addAction together with the dialog. Nothing here
 * closes the dialog after that; addFailed() makes the button usable again for another try.
 */
#include "modules/products/presentation/sale_mode_dialog.h"

#include "korvel_register_shared/sale_quantity_rule.h"
#include "modules/products/application/product_form_fields.h"
#include "modules/products/application/sale_mode_input.h"
#include "modules/products/presentation/add_presentation_dialog.h"
#include "modules/products/presentation/add_promotion_dialog.h"
#include "shared/widgets/field_error_label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

SaleModeDialog::SaleModeDialog(const QString& title, const QString& unit, QWidget* parent)
    : QDialog(parent)
    , _fields(new QVBoxLayout)
    , _cancel(new QPushButton(QStringLiteral("Cancelar"), this))
    , _add(new QPushButton(QStringLiteral("Agregar"), this))
    , _unit(unit)
{
    setWindowTitle(title);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    _fields->setSpacing(10);
    // The column is still empty here; its place above the stretch means fields added later appear
    // between the heading and the buttons.
    layout->addLayout(_fields);
    layout->addStretch();

    _cancel->setObjectName(QStringLiteral("cancelSaleModeButton"));
    _cancel->setProperty("outlined", true);
    _add->setObjectName(QStringLiteral("addSaleModeDialogButton"));
    // Enter in a field presses "Agregar"; on a focused button Enter presses that button.
    _add->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_cancel);
    buttons->addWidget(_add);
    layout->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_add, &QPushButton::clicked, this, &SaleModeDialog::add);
}

namespace {

/** Caption and control share one box, so a control hidden for a type takes its caption along. */
template <typename Control> Control* captioned(const QString& objectName, const QString& caption, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* label = new QLabel(caption, box);
    auto* control = new Control(box);
    control->setObjectName(objectName);
    label->setBuddy(control);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(label);
    column->addWidget(control);
    // The control's parentWidget() is the box. The functions below rely on that to place the box
    // in the column and to add an error label inside it.
    return control;
}

} // namespace

// The sale price goes to the presentation dialog alone; for a promotion it is ignored.
SaleModeDialog* SaleModeDialog::create(SaleModeKind kind, std::optional<qint64> salePriceCents, const QString& unit,
                                       QWidget* parent)
{
    if (kind == SaleModeKind::Presentations)
        return new AddPresentationDialog(salePriceCents, unit, parent);
    return new AddPromotionDialog(unit, parent);
}

QLineEdit* SaleModeDialog::addField(const QString& objectName, const QString& caption, const QString& hint,
                                    bool numeric)
{
    auto* field = captioned<QLineEdit>(objectName, caption, this);
    field->setPlaceholderText(hint);
    if (numeric)
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _fields->addWidget(field->parentWidget());
    return field;
}

QLineEdit* SaleModeDialog::addPriceField(const QString& objectName, const QString& caption, const QString& hint)
{
    QLineEdit* field = addField(objectName, caption, hint, true);
    FieldErrorLabel* error = FieldErrorLabel::forAmount(field);
    // Inside the box the message is hidden together with its field, which the visibility test in
    // add() depends on.
    field->parentWidget()->layout()->addWidget(error);
    _fieldErrors.append(error);
    return field;
}

QLineEdit* SaleModeDialog::addQuantityField(const QString& objectName, const QString& caption, const QString& hint)
{
    QLineEdit* field = addField(objectName, caption, hint, true);
    // The text is judged first and the unit second, so one message shows at a time. If "1.5"
    // passes quantityError() but does not fit the unit, the fraction message appears; text that
    // passes and still yields no quantity gets no message from here.
    FieldErrorLabel* error = FieldErrorLabel::watching(field, [unit = _unit](const QString& text) {
        if (QString refusal = SaleModeInput::quantityError(text); !refusal.isEmpty())
            return refusal;
        const std::optional<double> quantity = SaleModeInput::readQuantity(text);
        return quantity && !SaleQuantityRule::fitsUnit(unit, *quantity) ? SaleQuantityRule::fractionOfPieceMessage()
                                                                        : QString();
    });
    field->parentWidget()->layout()->addWidget(error);
    _fieldErrors.append(error);
    return field;
}

// A choice gets no error label, so add() has nothing to check for it.
QComboBox* SaleModeDialog::addChoice(const QString& objectName, const QString& caption)
{
    auto* choice = captioned<QComboBox>(objectName, caption, this);
    _fields->addWidget(choice->parentWidget());
    return choice;
}

void SaleModeDialog::add()
{
    // Labels are checked in the order their fields were added, and the first refusal takes the
    // focus and stops the add. isVisibleTo() skips labels in a hidden box, so bad text in a field
    // that does not apply to the chosen type cannot block the others.
    for (const FieldErrorLabel* error : std::as_const(_fieldErrors)) {
        if (error->isVisibleTo(this) && error->focusIfRefused())
            return;
    }
    const std::optional<DraftSaleMode> mode = readMode();
    // Without a mode or an action the button stays enabled and the dialog unchanged.
    if (!mode || !_addAction)
        return;
    // Disabled before the action runs, to stop a second press. In the other order, an action that
    // called addFailed() at once would have its enabling undone by this line.
    _add->setEnabled(false);
    _addAction(*this, *mode);
}

// For the action to call when the mode could not be added; without it the add button stays
// disabled and cancelling is what remains.
void SaleModeDialog::addFailed()
{
    _add->setEnabled(true);
}

} // namespace korvel
