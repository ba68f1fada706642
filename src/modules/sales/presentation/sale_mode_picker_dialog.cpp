/*
 * Lets the cashier choose how a product is sold and turns the choice into a sale line. The first
 * page lists the modes: a preset finishes at once, while a weight or an amount goes through
 * capture() to a second page with an input field. confirm() checks the text, has SaleModeMath work
 * out the line and passes it to finishWith(), which emits the selection and closes the dialog.
 * _capturing holds the mode being typed for and is empty while the list page is in use.
 */
#include "modules/sales/presentation/sale_mode_picker_dialog.h"

#include "core/catalog/product_display.h"
#include "core/sales/sale_mode_math.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/quantity_text.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

namespace korvel {

namespace {

// The mode's own label wins; an empty one counts as missing. Whatever is neither preset nor weight
// gets the amount title, so the constructor has to leave out unknown types itself.
QString rowTitle(const SaleMode& mode, const Product& product)
{
    const QString label = mode.label.value_or(QString());
    if (!label.isEmpty())
        return label;
    if (mode.modeType == u"preset")
        return QStringLiteral("Presentación");
    if (mode.modeType == u"weight")
        return QStringLiteral("Por peso (") + product.unit + QLatin1Char(')');
    return QStringLiteral("Por importe");
}

QPushButton* button(const QString& text)
{
    auto* pushButton = new QPushButton(text);
    // Push buttons in a dialog are auto-default, so Enter in the field would also click one of
    // them. With that off, Enter reaches only confirm() or the list's activation.
    pushButton->setAutoDefault(false);
    return pushButton;
}

} // namespace

SaleModePickerDialog::SaleModePickerDialog(std::vector<SaleMode> modes, Product product, QWidget* parent)
    : QDialog(parent)
    , _modes(std::move(modes))
    , _product(std::move(product))
{
    setObjectName(QStringLiteral("saleModePickerDialog"));
    setWindowTitle(ProductDisplayName::displayName(_product));
    setModal(true);
    setFixedWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(ProductDisplayName::displayName(_product));
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    layout->addWidget(title);
    _pages = new QStackedWidget;
    layout->addWidget(_pages);

    auto* listPage = new QWidget;
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    _list = new QListWidget;
    _list->setObjectName(QStringLiteral("saleModeList"));
    // Each listed mode is also added to _rows, because skipped types make list rows differ from
    // positions in _modes. With preset, an unknown type and amount, row 1 is the amount, which is
    // index 2 in _modes but 1 in _rows.
    for (const SaleMode& mode : _modes) {
        QString text = rowTitle(mode, _product);
        if (mode.modeType == u"preset") {
            const SaleModeLine line = SaleModeMath::resolvePreset(mode, _product.salePriceCents);
            // The price shown is for the whole presentation: 1250 cents per unit times a quantity
            // of 0.5 gives 625.
            text += QStringLiteral("    ") + Money::format(roundedCents(double(line.unitPriceCents) * line.quantity));
        } else if (mode.modeType == u"weight") {
            if (mode.allowedIncrement)
                text += QStringLiteral("\nMúltiplos de ") + formatPresentationValue(*mode.allowedIncrement);
        } else if (mode.modeType != u"amount") {
            continue;
        }
        _list->addItem(text);
        _rows.push_back(mode);
    }
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { pick(_list->row(item)); });
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(_list->row(item)); });
    listLayout->addWidget(_list);
    auto* listButtons = new QHBoxLayout;
    listButtons->addStretch(1);
    QPushButton* cancel = button(QStringLiteral("Cancelar"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    listButtons->addWidget(cancel);
    listLayout->addLayout(listButtons);
    _pages->addWidget(listPage);

    auto* capturePage = new QWidget;
    auto* captureLayout = new QVBoxLayout(capturePage);
    captureLayout->setContentsMargins(0, 0, 0, 0);
    _fieldLabel = new QLabel;
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("saleModeValueInput"));
    _help = new QLabel;
    // The label checks the field through valueRefusal(), the same rule confirm() applies, so both
    // give the same message.
    _error = FieldErrorLabel::watching(_field, [this](const QString& text) { return valueRefusal(text); });
    captureLayout->addWidget(_fieldLabel);
    captureLayout->addWidget(_field);
    captureLayout->addWidget(_error);
    captureLayout->addWidget(_help);
    auto* captureButtons = new QHBoxLayout;
    captureButtons->addStretch(1);
    QPushButton* backButton = button(QStringLiteral("Atrás"));
    QPushButton* cancelCapture = button(QStringLiteral("Cancelar"));
    QPushButton* add = button(QStringLiteral("Agregar"));
    captureButtons->addWidget(backButton);
    captureButtons->addWidget(cancelCapture);
    captureButtons->addWidget(add);
    captureLayout->addLayout(captureButtons);
    _pages->addWidget(capturePage);
    connect(backButton, &QPushButton::clicked, this, &SaleModePickerDialog::back);
    connect(cancelCapture, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &SaleModePickerDialog::confirm);
    connect(_field, &QLineEdit::returnPressed, this, &SaleModePickerDialog::confirm);
    // With the first row current, Enter picks it straight away.
    if (_list->count() > 0)
        _list->setCurrentRow(0);
    _list->setFocus();
}

void SaleModePickerDialog::pick(int row)
{
    if (row < 0 || row >= int(_rows.size()))
        return;
    const SaleMode& mode = _rows[size_t(row)];
    if (mode.modeType == u"preset") {
        // A preset already fixes its quantity, so nothing has to be typed.
        finishWith({SaleModeMath::resolvePreset(mode, _product.salePriceCents), mode.label});
        return;
    }
    capture(mode);
}

// Prepares the second page for one mode. The same widgets serve weight and amount, so the label,
// the help and any text or error left from an earlier mode are all set anew here.
void SaleModePickerDialog::capture(const SaleMode& mode)
{
    // Set before the field is touched, because valueRefusal() depends on it to tell an amount from
    // a weight.
    _capturing = mode;
    _field->clear();
    _error->setMessage({});
    const bool amount = mode.modeType == u"amount";
    _fieldLabel->setText(amount ? QStringLiteral("Importe ($)")
                                : QStringLiteral("Cantidad (") + _product.unit + QLatin1Char(')'));
    // Multiples apply to quantities only, so an amount shows no help even if its mode carries an
    // increment.
    const bool hasHelp = !amount && mode.allowedIncrement;
    _help->setVisible(hasHelp);
    if (hasHelp)
        _help->setText(QStringLiteral("Múltiplos de ") + formatPresentationValue(*mode.allowedIncrement));
    // Index 1 is the capture page, the second one added in the constructor.
    _pages->setCurrentIndex(1);
    _field->setFocus();
}

void SaleModePickerDialog::back()
{
    // With no mode set, confirm() does nothing and valueRefusal() refuses nothing while the list
    // is shown.
    _capturing.reset();
    _field->clear();
    _pages->setCurrentIndex(0);
    _list->setFocus();
}

// Runs for both the add button and Enter. The dialog closes only through finishWith(); every other
// way out leaves it open with the typed text in place.
void SaleModePickerDialog::confirm()
{
    if (!_capturing)
        return;
    // What does not read says why under the field, and the dialog stays for the cashier to correct it.
    _error->setMessage(valueRefusal(_field->text()));
    if (_error->focusIfRefused())
        return;
    const SaleMode mode = *_capturing;
    if (mode.modeType == u"amount") {
        const std::optional<qint64> cents = EntryBounds::readAmount(_field->text(), AmountSign::NotNegative);
        // Blank text can get past the refusal check, so the value is tested again before it is
        // used.
        if (!cents || *cents <= 0)
            return;
        if (const std::optional<SaleModeLine> line = SaleModeMath::resolveAmount(*cents, _product.salePriceCents))
            finishWith({*line, mode.label});
        return;
    }
    const std::optional<double> number = QuantityText::read(_field->text());
    // Written as a negated comparison so that NaN, which compares false with everything, is turned
    // away too.
    if (!number || !(*number > 0))
        return;
    const std::optional<SaleModeLine> line = SaleModeMath::resolveWeight(mode, _product.salePriceCents, *number);
    // The text was a valid quantity but the mode gave no line for it. With an increment set, the
    // message names the multiples to use; the field keeps its text.
    if (!line) {
        if (mode.allowedIncrement)
            SnackBar::showError(this,
                                QStringLiteral("Cantidad no permitida: usa múltiplos de ")
                                    + formatPresentationValue(*mode.allowedIncrement) + QLatin1Char(' ')
                                    + _product.unit);
        return;
    }
    finishWith({*line, mode.label});
}

// Gives the message to show for a text, or an empty string when there is none. The readers' own
// refusal comes first and the zero check last, so unreadable text gets its specific reason.
QString SaleModePickerDialog::valueRefusal(const QString& text) const
{
    if (!_capturing)
        return {};
    // An amount is money text like every other; a weight a quantity like every other.
    const bool amount = _capturing->modeType == u"amount";
    const QString refusal
        = amount ? EntryBounds::amountRefusal(text, AmountSign::NotNegative) : QuantityText::refusal(text);
    // Blank text stops here, so an untouched field is not reported as zero.
    if (!refusal.isEmpty() || text.trimmed().isEmpty())
        return refusal;
    // Nothing sells nothing: said rather than ignored.
    if (amount)
        return EntryBounds::readAmount(text, AmountSign::NotNegative).value_or(0) > 0
            ? QString()
            : QStringLiteral("El importe debe ser mayor que 0.");
    // A missing value counts as 0 and falls under the same message: "0" reads as 0, is not above 0
    // and is refused, while "0.5" passes.
    return QuantityText::read(text).value_or(0) > 0 ? QString() : QStringLiteral("La cantidad debe ser mayor que 0.");
}

void SaleModePickerDialog::finishWith(const SaleModeSelection& selection)
{
    // Has to come before accept(), since saleModePicker() hands over the stored selection when
    // finished fires.
    Q_EMIT chosen(selection);
    accept();
}

// Builds the dialog and returns it without showing it; opening it is up to the caller. done runs
// once the dialog finishes, with the selection or, after a cancel, with nothing.
QDialog* saleModePicker(QWidget* parent, const std::vector<SaleMode>& modes, const Product& product,
                        std::function<void(std::optional<SaleModeSelection>)> done)
{
    auto* dialog = new SaleModePickerDialog(modes, product, parent);
    // The dialog deletes itself when closed, so the returned pointer must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto choice = std::make_shared<std::optional<SaleModeSelection>>();
    QObject::connect(dialog, &SaleModePickerDialog::chosen, dialog,
                     [choice](const SaleModeSelection& selection) { *choice = selection; });
    QObject::connect(dialog, &QDialog::finished, dialog, [choice, done = std::move(done)](int) { done(*choice); });
    return dialog;
}

} // namespace korvel
