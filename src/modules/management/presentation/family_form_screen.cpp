/*
 * Edits the fields of a family and writes them as a new row or over an existing one, depending on
 * whether a family was passed in. The constructor fills the widgets and input() reads them back
 * into one set of values. save() first applies its guards, then either writes at once or, when the
 * mode of an existing family changes, asks the database how much stock would move and has the user
 * confirm it. write() runs the job and closes the page, while both database steps report failure
 * through showError, which makes the button usable again.
 */
#include "modules/management/presentation/family_form_screen.h"

#include "korvel_register_shared/money.h"
#include "modules/management/application/kardex_texts.h"
#include "modules/products/application/acting_permission.h"
#include "modules/products/application/product_form_fields.h"
#include "modules/products/presentation/confirm_dialog.h"
#include "repositories/category_repository.h"
#include "repositories/family_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/root_navigator.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

namespace {

// Tested twice: save() returns early without it, and the job in write() requires it again next to
// the change itself.
const QString managePermission = QStringLiteral("manage_families");

// Pairs the mode text stored with a family with the label of its radio button.
struct ModeChoice
{
    const char* mode;
    const char* label;
};

// The buttons are created in this order, and the first entry is also the fallback for a family
// whose mode matches none of them.
constexpr ModeChoice modeChoices[] = {
    {"individual", "Familia completa"},
    {"shared", "Familia con inventario compartido"},
    {"detailed", "Familia sin inventario compartido"},
};

// Gives two decimals with a point in any locale: 1250 becomes "12.50". No price gives an empty
// text, which lets the placeholder show, while a price of 0 gives "0.00".
QString centsText(const std::optional<qint64>& cents)
{
    return cents ? QString::number(double(*cents) / 100.0, 'f', 2) : QString();
}

QLineEdit* priceField(const QString& name)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setPlaceholderText(QStringLiteral("0.00"));
    return field;
}

// Stacks a caption, its field and an optional line below; the returned box becomes the parent of
// all three.
QWidget* labelled(const QString& text, QWidget* field, QWidget* under = nullptr)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(text);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    if (under) {
        layout->addWidget(under);
        // The field stays level with its neighbour's while a line shows under it.
        layout->addStretch();
    }
    return box;
}

} // namespace

FamilyFormScreen::FamilyFormScreen(AppServices& services, std::optional<Family> family, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _family(std::move(family))
    , _name(new QLineEdit)
    , _category(new QComboBox)
    , _modes(new QButtonGroup(this))
    , _prices(new QWidget)
    , _cost(priceField(QStringLiteral("familyCostLineEdit")))
    , _sale(priceField(QStringLiteral("familySaleLineEdit")))
    , _error(new QLabel)
    , _saveButton(new BusyButton(QStringLiteral("Guardar familia")))
{
    setObjectName(QStringLiteral("familyFormScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    // The way back shows beside the title; Escape does the same from the keyboard.
    auto* back = new QPushButton(QStringLiteral("‹ Volver"));
    back->setObjectName(QStringLiteral("familyFormBackButton"));
    back->setProperty("outlined", true);
    back->setToolTip(QStringLiteral("Volver sin guardar (Esc)"));
    // Keeps the button out of the tab order and leaves the cursor in its field when the button is
    // clicked.
    back->setFocusPolicy(Qt::NoFocus);
    connect(back, &QPushButton::clicked, this, &FamilyFormScreen::close);
    auto* title = new QLabel(_family ? QStringLiteral("Editar familia") : QStringLiteral("Nueva familia"));
    title->setObjectName(QStringLiteral("familyFormTitle"));
    title->setProperty("role", QStringLiteral("heading"));
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(back);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    _name->setObjectName(QStringLiteral("familyNameLineEdit"));
    _name->setPlaceholderText(QStringLiteral("Ej. Coca-Cola 600 ml"));
    layout->addWidget(labelled(QStringLiteral("Nombre de la familia"), _name));
    _category->setObjectName(QStringLiteral("familyCategoryComboBox"));
    // This entry carries no item data. input() recognises "no category" by that, so giving it data
    // would save a category id.
    _category->addItem(QStringLiteral("Sin categoría"));
    layout->addWidget(labelled(QStringLiteral("Categoría"), _category));

    auto* modeHeading = new QLabel(QStringLiteral("Modo de inventario"));
    modeHeading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(modeHeading);
    for (const ModeChoice& choice : modeChoices) {
        auto* radio = new QRadioButton(QString::fromUtf8(choice.label));
        radio->setObjectName(QStringLiteral("familyMode_") + QString::fromLatin1(choice.mode));
        // selectedMode() reads this property, so the label can be reworded without changing what
        // is stored.
        radio->setProperty("mode", QString::fromLatin1(choice.mode));
        _modes->addButton(radio);
        layout->addWidget(radio);
    }

    auto* priceRow = new QHBoxLayout(_prices);
    priceRow->setContentsMargins(0, 8, 0, 0);
    // Members take these prices: an unreadable, negative or too large one is said under its field.
    _priceErrors = {FieldErrorLabel::forAmount(_cost), FieldErrorLabel::forAmount(_sale)};
    priceRow->addWidget(labelled(QStringLiteral("Precio de compra sugerido"), _cost, _priceErrors[0]));
    priceRow->addWidget(labelled(QStringLiteral("Precio de venta sugerido"), _sale, _priceErrors[1]));
    layout->addWidget(_prices);

    _error->setObjectName(QStringLiteral("familyFormError"));
    _error->setProperty("role", QStringLiteral("error"));
    _error->setStyleSheet(QStringLiteral("color: #b91c1c;"));
    _error->setWordWrap(true);
    _error->hide();
    layout->addWidget(_error);
    _saveButton->setObjectName(QStringLiteral("saveFamilyButton"));
    _saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(_saveButton);
    layout->addStretch(1);

    const QString mode = _family ? _family->inventoryMode : QStringLiteral("individual");
    for (QAbstractButton* radio : _modes->buttons())
        radio->setChecked(radio->property("mode").toString() == mode);
    // Reached when the stored mode matches no button; the form then starts with the first choice,
    // so that one is always checked.
    if (!_modes->checkedButton())
        _modes->buttons().first()->setChecked(true);
    if (_family) {
        _name->setText(_family->name);
        _cost->setText(centsText(_family->suggestedCostPriceCents));
        _sale->setText(centsText(_family->suggestedSalePriceCents));
    }
    // Called by hand because buttonToggled is connected only further down, after the starting mode
    // has been checked.
    refreshPriceFields();
    loadCategories();

    // Key presses go to the focused widget, so the filter is installed on each field and radio
    // button rather than on the page.
    for (QWidget* field : std::initializer_list<QWidget*> {_name, _category, _cost, _sale})
        field->installEventFilter(this);
    for (QAbstractButton* radio : _modes->buttons())
        radio->installEventFilter(this);
    setFocusProxy(_name);
    connect(_modes, &QButtonGroup::buttonToggled, this, &FamilyFormScreen::refreshPriceFields);
    connect(_saveButton, &QPushButton::clicked, this, &FamilyFormScreen::save);
}

QString FamilyFormScreen::selectedMode() const
{
    QAbstractButton* checked = _modes->checkedButton();
    return checked ? checked->property("mode").toString() : QStringLiteral("individual");
}

// Hiding the row leaves its texts alone, so prices typed earlier are back when the mode changes
// again. One switch toggles two buttons and calls this twice, with the same result.
void FamilyFormScreen::refreshPriceFields()
{
    _prices->setVisible(selectedMode() != QStringLiteral("individual"));
}

void FamilyFormScreen::loadCategories()
{
    const std::optional<QString> chosen = _family ? _family->categoryId : std::nullopt;
    _services.db()
        .run([](Repositories& r) { return r.categories().getAll(false); })
        .then(this,
              [this, chosen](const std::vector<Category>& categories) {
                  for (const Category& category : categories) {
                      _category->addItem(category.name, category.id);
                      // An empty chosen id equals no category, which leaves "Sin categoría"
                      // selected. The entry just added is the last one: with that first entry at
                      // 0, the first category lands on 1.
                      if (chosen == category.id)
                          _category->setCurrentIndex(_category->count() - 1);
                  }
              })
        .orElse(this, [](const KorvelError&) {});
}

// A sale of 1500 and a cost of 1000 give 500 / 1500, or 33.33 percent, stored as 3333. A cost
// above the sale gives a negative margin: 1000 and 1200 give -2000. The test for a sale of 0 also
// keeps the division defined.
std::optional<qint64> FamilyFormScreen::marginBps(std::optional<qint64> saleCents, std::optional<qint64> costCents)
{
    if (!saleCents || *saleCents == 0 || !costCents)
        return std::nullopt;
    const double percent = double(*saleCents - *costCents) / double(*saleCents) * 100.0;
    return qint64(std::round(percent * 100.0));
}

FamilyInput FamilyFormScreen::input() const
{
    // Both prices are read whatever the mode: a hidden field still saves what it holds.
    const std::optional<qint64> sale = ProductFormFields::readMoney(_sale->text());
    const std::optional<qint64> cost = ProductFormFields::readMoney(_cost->text());
    // An invalid value here means the entry without data, "Sin categoría".
    const QVariant category = _category->currentData();
    return {.name = _name->text().trimmed(),
            .categoryId = category.isValid() ? std::optional<QString>(category.toString()) : std::nullopt,
            .inventoryMode = selectedMode(),
            .suggestedSalePriceCents = sale,
            .suggestedCostPriceCents = cost,
            .suggestedMarginBps = marginBps(sale, cost)};
}

void FamilyFormScreen::save()
{
    // Enter calls save() without passing through the button, so the busy state has to be tested
    // here and not left to a disabled button. A blank name or a missing permission ends the save
    // without a message.
    if (_saveButton->isBusy() || !_services.currentUser().currentUserCan(managePermission)
        || _name->text().trimmed().isEmpty())
        return;
    // A refused price is said under its field; it is never saved as no price.
    for (const FieldErrorLabel* error : _priceErrors) {
        // Stops at the first refused price, cost before sale, and leaves the cursor there.
        if (error->focusIfRefused())
            return;
    }
    _error->hide();
    // Taken once, before any waiting: the values the user confirms are the ones written, even if a
    // field is edited meanwhile.
    const FamilyInput values = input();
    // A new family has no earlier mode to leave, so it goes straight to the write.
    if (!_family || _family->inventoryMode == values.inventoryMode) {
        write(values);
        return;
    }
    // A change of mode that moves stock is confirmed first, saying where the stock goes.
    const Family family = *_family;
    // Holds off a second save while the amount is being looked up.
    _saveButton->setBusy(true, QStringLiteral("Guardando..."));
    _services.db()
        .run([family, mode = values.inventoryMode](Repositories& r) {
            return r.families().stockMovedByModeChange(family, mode);
        })
        .then(this,
              [this, values](double moved) {
                  // Released before the question, so cancelling leaves a usable form; write() sets
                  // it again.
                  _saveButton->setBusy(false);
                  // With nothing to move the test stops here and no question is shown.
                  if (moved == 0.0
                      || confirmDialog(this, QStringLiteral("Cambiar modo de inventario"),
                                       modeChangeQuestion(values.inventoryMode, moved), QStringLiteral("Cancelar"),
                                       QStringLiteral("Cambiar modo")))
                      write(values);
              })
        .orElse(this, [this](const KorvelError& error) { showError(error); });
}

// Changing to "shared" speaks of the members' own stock joining the common one; a change to either
// other mode speaks of the common stock staying behind with the family.
QString FamilyFormScreen::modeChangeQuestion(const QString& newMode, double moved)
{
    const QString quantity = KardexTexts::qty(moved);
    if (newMode == QStringLiteral("shared"))
        return QStringLiteral("La existencia propia de los productos de la familia (") + quantity
            + QStringLiteral(") pasará al inventario compartido, de donde se venderán todos. ¿Continuar?");
    return QStringLiteral("El inventario compartido (") + quantity
        + QStringLiteral(") se quedará guardado en la familia y no se venderá mientras no vuelva a ser compartida; "
                         "cada producto venderá su propia existencia. ¿Continuar?");
}

void FamilyFormScreen::write(const FamilyInput& values)
{
    // Copied for the job, which decides between update and create by whether it holds a family.
    const std::optional<Family> family = _family;
    _saveButton->setBusy(true, QStringLiteral("Guardando..."));
    _services.db()
        .run([family, values](Repositories& r) {
            ActingPermission::require(r, managePermission);
            if (family)
                r.families().update(*family, values);
            else
                r.families().create(values);
        })
        .then(this,
              [this] {
                  _saveButton->setBusy(false);
                  close();
              })
        .orElse(this, [this](const KorvelError& error) { showError(error); });
}

// Shared by the stock lookup and the write. Both leave the button busy when they fail, so it is
// released first to allow another try.
void FamilyFormScreen::showError(const KorvelError& error)
{
    _saveButton->setBusy(false);
    _error->setText(QStringLiteral("Error: ") + error.message());
    _error->show();
}

void FamilyFormScreen::close()
{
    RootNavigator* navigator = RootNavigator::of(this);
    // The page may already have been left, or covered, when the job finishes; only the top page
    // may pop itself.
    if (navigator && navigator->top() == this)
        navigator->pop();
}

// Handles just the press of Return or of the keypad's Enter; other events go on to the default
// handling.
bool FamilyFormScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QWidget::eventFilter(watched, event);
    // Enter walks name, category, mode, then the price fields that show; from the last one it saves.
    QList<QWidget*> order {_name, _category, _modes->checkedButton()};
    // With prices showing the order has five entries, and Enter in the sale field (index 4) saves.
    // In "individual" it has three, so the checked mode button (index 2) is the last.
    if (_prices->isVisible())
        order << _cost << _sale;
    // A widget outside the order, such as a focused radio button that is not the checked one,
    // gives -1 and saves too.
    const qsizetype at = order.indexOf(static_cast<QWidget*>(watched));
    if (at < 0 || at == order.size() - 1)
        save();
    else
        order[at + 1]->setFocus(Qt::TabFocusReason);
    // Consumes the key, so the field does not react to the same press as well.
    return true;
}

} // namespace korvel
