/*
 * Gathers what is needed to receive one lot of a medicine and hands it back as a MedicineReceipt.
 * Typing in the product field refills the suggestion list and its parallel vector _offered; taking
 * a suggestion copies it to _selected and closes the list. The expiry is kept in _expiry and
 * changed through a nested calendar dialog. Submitting checks the fields, fills _receipt and
 * accepts, so receipt() is empty until then and stays empty after a cancel.
 */
#include "modules/medicines/presentation/receive_medicine_dialog.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/quantity_text.h"
#include "modules/medicines/application/medicine_list_texts.h"
#include "shared/widgets/picker_calendar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

namespace {

/** How far ahead the expiry starts: 365 days, in seconds. */
constexpr qint64 InitialExpirySeconds = 31'536'000;

QLineEdit* lineEdit(const QString& objectName, const QString& hint = {})
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    return field;
}

// Puts a caption above a field. The returned layout has no parent, so the caller must add it to a
// layout of a widget, which then takes over the layout and both widgets.
QVBoxLayout* labelled(const QString& label, QWidget* field)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* caption = new QLabel(label);
    caption->setBuddy(field);
    column->addWidget(caption);
    column->addWidget(field);
    return column;
}

QPushButton* button(const QString& text, const QString& objectName)
{
    auto* result = new QPushButton(text);
    result->setObjectName(objectName);
    // Enter belongs to the fields: it moves on, and submits only from the quantity.
    result->setAutoDefault(false);
    return result;
}

/** A calendar from 1 January 2000 to 1 January 2200 on @p current; the picked day, or nothing. */
std::optional<QDate> askDate(QWidget* parent, const QDate& current)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("expiryDateDialog"));
    dialog.setWindowTitle(QStringLiteral("Fecha de caducidad"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* calendar = new PickerCalendar(QDate(2000, 1, 1), QDate(2200, 1, 1), &dialog);
    calendar->setObjectName(QStringLiteral("expiryCalendar"));
    calendar->setSelectedDate(current);
    layout->addWidget(calendar);
    const PickerCalendar::Buttons buttons = PickerCalendar::buttons(&dialog);
    layout->addLayout(buttons.row);
    QObject::connect(buttons.accept, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Enter on a day (or a double click) picks it.
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    calendar->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return calendar->selectedDate();
}

} // namespace

// Takes the medicines by value, so the filter below trims the dialog's own list. The initial
// expiry keeps the time of day of now; 365 days on, it falls one calendar day short of a full year
// when a leap day lies between.
ReceiveMedicineDialog::ReceiveMedicineDialog(std::vector<Product> medicines, const QDateTime& now, QWidget* parent)
    : QDialog(parent)
    , _medicines(std::move(medicines))
    , _expiry(now.addSecs(InitialExpirySeconds))
    , _product(lineEdit(QStringLiteral("productLineEdit"), QStringLiteral("Escanea o busca por nombre/código")))
    , _suggestions(new QListWidget)
    , _lot(lineEdit(QStringLiteral("lotNumberLineEdit")))
    , _quantity(lineEdit(QStringLiteral("quantityLineEdit")))
    , _expiryLabel(new QLabel)
    , _pickDate(button(QStringLiteral("Elegir fecha"), QStringLiteral("pickExpiryButton")))
    , _error(new QLabel)
{
    setObjectName(QStringLiteral("receiveMedicineDialog"));
    setWindowTitle(QStringLiteral("Agregar inventario de medicamento"));
    setMinimumWidth(460);
    // Only medicines that can hold lots are offered.
    std::erase_if(_medicines, [](const Product& product) {
        return product.archived || product.itemType != QStringLiteral("physical");
    });

    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* productColumn = labelled(QStringLiteral("Producto"), _product);
    _suggestions->setObjectName(QStringLiteral("productSuggestionList"));
    // The keyboard stays in the field: arrows there move through the suggestions.
    _suggestions->setFocusPolicy(Qt::NoFocus);
    _suggestions->setMaximumHeight(150);
    productColumn->addWidget(_suggestions);
    column->addLayout(productColumn);
    column->addLayout(labelled(QStringLiteral("Número de lote"), _lot));
    // Only a hint for on-screen keyboards: other characters can still be typed, so submit parses
    // and checks the text.
    _quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addLayout(labelled(QStringLiteral("Cantidad a inventariar"), _quantity));

    auto* expiryRow = new QHBoxLayout;
    auto* expiryCaption = new QLabel(QStringLiteral("Fecha de caducidad"));
    expiryRow->addWidget(expiryCaption);
    _expiryLabel->setObjectName(QStringLiteral("expiryDateLabel"));
    _expiryLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
    expiryRow->addWidget(_expiryLabel, 1);
    _pickDate->setToolTip(QStringLiteral("Elegir fecha"));
    _pickDate->setAccessibleName(QStringLiteral("Elegir fecha"));
    _pickDate->setProperty("outlined", true);
    expiryRow->addWidget(_pickDate);
    column->addLayout(expiryRow);

    _error->setObjectName(QStringLiteral("receiveErrorLabel"));
    _error->setStyleSheet(QStringLiteral("color: #C62828;"));
    _error->setWordWrap(true);
    _error->hide();
    column->addWidget(_error);
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = button(QStringLiteral("Cancelar"), QStringLiteral("cancelReceiveButton"));
    cancel->setProperty("outlined", true);
    QPushButton* submitButton = button(QStringLiteral("Agregar inventario"), QStringLiteral("submitReceiveButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(submitButton);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(windowTitle());
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(submitButton, &QPushButton::clicked, this, &ReceiveMedicineDialog::submit);
    connect(_pickDate, &QPushButton::clicked, this, &ReceiveMedicineDialog::pickDate);
    connect(_product, &QLineEdit::textEdited, this, &ReceiveMedicineDialog::showSuggestions);
    connect(_suggestions, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // pickSuggestion goes by the current row, so the clicked item is made current first.
        _suggestions->setCurrentItem(item);
        if (pickSuggestion())
            _lot->setFocus(Qt::OtherFocusReason);
    });
    // After a pick the list is empty and pickSuggestion returns false; a second Enter still moves
    // on because _selected holds a medicine. With no match and nothing chosen, the focus stays.
    connect(_product, &QLineEdit::returnPressed, this, [this] {
        if (pickSuggestion() || _selected)
            _lot->setFocus(Qt::OtherFocusReason);
    });
    connect(_lot, &QLineEdit::returnPressed, this, [this] { _quantity->setFocus(Qt::OtherFocusReason); });
    connect(_quantity, &QLineEdit::returnPressed, this, &ReceiveMedicineDialog::submit);
    _product->installEventFilter(this);

    setTabOrder(_product, _lot);
    setTabOrder(_lot, _quantity);
    setTabOrder(_quantity, _pickDate);
    setTabOrder(_pickDate, cancel);
    setTabOrder(cancel, submitButton);
    showSuggestions();
    showExpiry();
    _product->setFocus();
}

// Up and Down in the product field move the highlight; returning true keeps these keys from the
// line edit. Other keys, and arrows while the list is empty, take the normal path.
bool ReceiveMedicineDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _product && event->type() == QEvent::KeyPress && _suggestions->count() > 0) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            const int step = key == Qt::Key_Down ? 1 : -1;
            // Stops at the ends instead of wrapping: with three suggestions, Down on row 2 gives
            // 3, clamped back to 2, and Up on row 0 gives -1, clamped to 0. The check for a count
            // above zero keeps the upper bound from being -1.
            const int row = std::clamp(_suggestions->currentRow() + step, 0, _suggestions->count() - 1);
            _suggestions->setCurrentRow(row);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Rebuilds the suggestions from the typed text, ignoring case and outer spaces: " PARA " finds a
// display name or internal code that contains "para". An empty text matches each medicine.
void ReceiveMedicineDialog::showSuggestions()
{
    const QString typed = _product->text().trimmed().toLower();
    _offered.clear();
    _suggestions->clear();
    for (const Product& product : _medicines) {
        const QString name = ProductDisplayName::displayName(product);
        if (!typed.isEmpty() && !name.toLower().contains(typed) && !product.internalCode.toLower().contains(typed))
            continue;
        // Both are filled in the same step, so row n of the list is _offered[n]. pickSuggestion
        // relies on it: sorting or filtering just one of them would pick the wrong medicine.
        _offered.push_back(product);
        _suggestions->addItem(name);
    }
    _suggestions->setVisible(!_offered.empty());
    // The highlighted suggestion is the one Enter takes.
    if (!_offered.empty())
        _suggestions->setCurrentRow(0);
}

bool ReceiveMedicineDialog::pickSuggestion()
{
    if (_offered.empty())
        return false;
    // currentRow is -1 when no row is current; the first suggestion is taken then.
    const int row = std::max(0, _suggestions->currentRow());
    choose(_offered[size_t(row)]);
    return true;
}

// The argument may be an element of _offered, as when pickSuggestion calls it, so it is copied and
// its name read before _offered is cleared; after that the reference dangles.
void ReceiveMedicineDialog::choose(const Product& product)
{
    _selected = product;
    // setText does not emit textEdited, so filling in the name does not reopen the suggestions.
    _product->setText(ProductDisplayName::displayName(product));
    _offered.clear();
    _suggestions->clear();
    _suggestions->hide();
}

void ReceiveMedicineDialog::pickDate()
{
    if (const std::optional<QDate> picked = askDate(this, _expiry.toLocalTime().date())) {
        // A picked day counts from its first moment in local time, matching the local date the
        // calendar opened on.
        _expiry = picked->startOfDay();
        showExpiry();
    }
}

void ReceiveMedicineDialog::showExpiry()
{
    _expiryLabel->setText(MedicineListTexts::dateText(_expiry));
}

void ReceiveMedicineDialog::submit()
{
    const std::optional<double> quantity = QuantityText::read(_quantity->text());
    const QString lot = _lot->text().trimmed();
    // The quantity is tested for presence before it is read. Writing the test as !(x > 0) also
    // turns away NaN, along with zero and negative numbers.
    if (!_selected || lot.isEmpty() || !quantity || !(*quantity > 0)) {
        _error->setText(QStringLiteral("Selecciona producto, lote y cantidad válida."));
        _error->show();
        return;
    }
    // The receipt is filled before accept(), so a caller woken by the accepted signal already
    // finds it.
    _receipt = MedicineReceipt {*_selected, lot, _expiry, *quantity};
    accept();
}

} // namespace korvel
