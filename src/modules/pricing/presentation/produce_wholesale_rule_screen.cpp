/*
 * Lets the user pick produce products and writes one minimum wholesale quantity to them. Two
 * database watches deliver categories and products; once both are there, showLists() derives the
 * department list and the listed products, rebuildRows() makes a row for each product, and
 * refresh() brings ticks, counts and buttons in line with the state. User actions change that
 * state first and then go through showLists() or refresh(), so the widgets are redrawn from it.
 * apply() works out the chosen products from the same state and writes them in one database job.
 */
#include "modules/pricing/presentation/produce_wholesale_rule_screen.h"

#include "core/catalog/product_display.h"
#include "core/utils/counted_text.h"
#include "korvel_register_shared/money.h"
#include "modules/pricing/application/produce_wholesale_selection.h"
#include "modules/products/application/acting_permission.h"
#include "modules/products/application/product_form_fields.h"
#include "repositories/category_department_overrides_repository.h"
#include "repositories/category_repository.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

// Required inside the database job of apply(), ahead of the write.
const QString rulesPermission = QStringLiteral("special_rules");

// Builds one list row around a tick made by the caller. The row's layout makes the tick a child of
// the row, so deleting the row deletes the tick too.
QWidget* productRow(const Product& product, QCheckBox* tick)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(tick, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // The variant and presentation tell apart the several "Chile" of the produce catalogue, the code
    // whatever still looks alike.
    auto* name = new QLabel(ProductDisplayName::displayName(product));
    name->setBuddy(tick);
    texts->addWidget(name);
    // Tests only whether a price is set; whether the tick can be used is decided separately by
    // hasWholesalePrice() in rebuildRows().
    auto* subtitle = new QLabel(product.internalCode + QStringLiteral(" · ")
                                + (product.wholesalePriceCents
                                       ? QStringLiteral("Mayoreo: ") + Money::format(*product.wholesalePriceCents)
                                       : QStringLiteral("Sin precio de mayoreo")));
    subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

// Builds both pages before the watches start, since their callbacks write into these widgets. The
// department overrides are loaded once here, so showLists() keeps using the values read when the
// screen was created.
ProduceWholesaleRuleScreen::ProduceWholesaleRuleScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _overrides(CategoryDepartmentOverridesRepository(services.preferences()).load())
    , _pages(new QStackedWidget)
    , _status(new QLabel)
    , _departments(new QComboBox)
    , _quantity(new QLineEdit(QStringLiteral("10")))
    , _counts(new QLabel)
    , _all(new QPushButton(QStringLiteral("Todos")))
    , _none(new QPushButton(QStringLiteral("Ninguno")))
    , _rows(new QWidget)
    , _rowsLayout(new QVBoxLayout(_rows))
    , _applyButton(new BusyButton(QString()))
{
    setObjectName(QStringLiteral("produceWholesaleRuleScreen"));
    setProperty("korvelPage", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Mayoreo frutas y verduras"));
    title->setObjectName(QStringLiteral("produceRuleTitle"));
    title->setProperty("role", QStringLiteral("heading"));
    title->setContentsMargins(24, 16, 24, 0);
    layout->addWidget(title);
    layout->addWidget(_pages, 1);

    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    auto* spinner = new QProgressBar;
    // An empty range makes Qt show a moving busy indicator instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(240);
    spinner->setTextVisible(false);
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _status->setObjectName(QStringLiteral("produceRuleStatus"));
    _status->setAlignment(Qt::AlignCenter);
    _status->setWordWrap(true);
    _status->hide();
    waitingLayout->addWidget(_status);
    // Becomes page 0, shown while waiting and on errors; the form added further down is page 1.
    // onError and showLists() switch by these numbers, so the order of the two addPage steps
    // matters.
    _pages->addWidget(waiting);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 12, 24, 24);
    auto* intro = new QLabel(QStringLiteral("Primero captura el precio de mayoreo en cada producto. Esta regla solo se "
                                            "aplicará a productos de frutas/verduras con precio de mayoreo y desde los "
                                            "kilos indicados."));
    intro->setProperty("role", QStringLiteral("muted"));
    intro->setWordWrap(true);
    column->addWidget(intro);
    auto* departmentLabel = new QLabel(QStringLiteral("Departamento"));
    departmentLabel->setBuddy(_departments);
    column->addWidget(departmentLabel);
    _departments->setObjectName(QStringLiteral("produceDepartmentComboBox"));
    column->addWidget(_departments);
    auto* quantityLabel = new QLabel(QStringLiteral("Aplicar desde"));
    quantityLabel->setBuddy(_quantity);
    column->addWidget(quantityLabel);
    auto* quantityRow = new QHBoxLayout;
    _quantity->setObjectName(QStringLiteral("produceMinQuantityLineEdit"));
    _quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    quantityRow->addWidget(_quantity, 1);
    quantityRow->addWidget(new QLabel(QStringLiteral("kg")));
    column->addLayout(quantityRow);
    // The same quantity as the product form's "Desde cuántas unidades", refused in the same words.
    column->addWidget(FieldErrorLabel::watching(_quantity, &ProductFormFields::wholesaleMinimumError));
    auto* selectionRow = new QHBoxLayout;
    _counts->setObjectName(QStringLiteral("produceSelectionCount"));
    _counts->setProperty("role", QStringLiteral("muted"));
    selectionRow->addWidget(_counts, 1);
    _all->setObjectName(QStringLiteral("selectAllProduceButton"));
    _none->setObjectName(QStringLiteral("selectNoProduceButton"));
    for (QPushButton* button : {_all, _none}) {
        button->setFlat(true);
        button->setAutoDefault(false);
        selectionRow->addWidget(button);
    }
    column->addLayout(selectionRow);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_rows);
    _applyButton->setObjectName(QStringLiteral("applyProduceRuleButton"));
    setButtonIcon(_applyButton, style()->standardIcon(QStyle::SP_DialogApplyButton));
    column->addWidget(_applyButton);
    column->addStretch(1);
    _pages->addWidget(scrollingPage(content));

    // activated fires only for a choice by the user. showLists() refills this combo box in code,
    // and with currentIndexChanged that would come back here and discard the selection.
    connect(_departments, &QComboBox::activated, this, [this] {
        // The first entry carries no id, so its data is an invalid QVariant and the filter becomes
        // nullopt, meaning no single department.
        const QVariant id = _departments->currentData();
        _department = id.isValid() ? std::optional(id.toString()) : std::nullopt;
        // nullopt stands for "nothing chosen by hand yet" and lets shown() supply the default; it
        // differs from an empty set, which means that no product is chosen.
        _selection.reset();
        showLists();
    });
    connect(_quantity, &QLineEdit::textChanged, this, &ProduceWholesaleRuleScreen::refresh);
    // Stores the default for the rows listed now as an explicit set, so from here on it is handled
    // like ticks set by hand.
    connect(_all, &QPushButton::clicked, this, [this] {
        _selection.reset();
        setSelection(ProduceWholesaleSelection::shown(std::nullopt, _listed));
    });
    // The braces make an empty set, not nullopt, so the default selection does not come back.
    connect(_none, &QPushButton::clicked, this, [this] { setSelection({}); });
    connect(_applyButton, &QPushButton::clicked, this, &ProduceWholesaleRuleScreen::apply);
    // Shared by both watches. It returns to page 0 with the message; a later delivery brings the
    // form back through showLists() if both lists have been received.
    const auto onError = [this](const KorvelError& error) {
        _status->setText(QStringLiteral("Error: ") + error.message());
        _status->show();
        _pages->setCurrentIndex(0);
    };
    // The two watches may answer in either order. Each stores its list and calls showLists(),
    // which does nothing until the other list is there as well.
    services.db().watch<std::vector<Category>>(
        CategoryRepository::tables(), this, [](Repositories& r) { return r.categories().getAll(); },
        [this](const std::vector<Category>& categories) {
            _categories = categories;
            showLists();
        },
        onError);
    services.db().watch<std::vector<Product>>(
        ProductRepository::searchTables(QString()), this,
        [](Repositories& r) { return r.products().search(QString()); },
        [this](const std::vector<Product>& products) {
            _products = products;
            showLists();
        },
        onError);
    setFocusProxy(_departments);
}

// Returns nullopt for any text the field's error label refuses, as both use the same check.
// Callers still have to test the range of the number, as refresh() does.
std::optional<double> ProduceWholesaleRuleScreen::minQuantity() const
{
    const QString text = _quantity->text();
    if (!ProductFormFields::wholesaleMinimumError(text).isEmpty())
        return std::nullopt;
    return ProductFormFields::readQuantity(text);
}

// Derives the department entries and the listed products from the latest data, then rebuilds the
// rows. It runs on each delivery and each department choice, and leaves _selection alone, so a
// data change does not by itself discard the user's choice.
void ProduceWholesaleRuleScreen::showLists()
{
    if (!_categories || !_products)
        return;
    const std::vector<Category> produce = ProduceWholesaleSelection::produceCategories(*_categories, _overrides);
    // A chosen department can vanish from the produce categories between deliveries; the filter
    // then falls back to the first entry instead of pointing at an id the combo box no longer
    // offers.
    if (_department && std::none_of(produce.begin(), produce.end(), [&](const Category& category) {
            return category.id == *_department;
        }))
        _department.reset();
    _departments->clear();
    _departments->addItem(QStringLiteral("Frutas y verduras"));
    for (const Category& category : produce) {
        _departments->addItem(category.name, category.id);
        // The entry just added is the last one, so its index is count() - 1: for the second
        // category the count is 3 and the index 2. Without a match the first entry stays current,
        // as Qt selects it when it is added to an empty combo box.
        if (_department == category.id)
            _departments->setCurrentIndex(_departments->count() - 1);
    }
    _listed = ProduceWholesaleSelection::listed(*_products, produce, _department);
    rebuildRows();
    _pages->setCurrentIndex(1);
}

// Replaces all rows. The old ones are deleted at once, so this must not run from a tick's own
// handler; that handler goes through setSelection(), which only refreshes.
void ProduceWholesaleRuleScreen::rebuildRows()
{
    while (QLayoutItem* item = _rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The pointers in here died with their rows, and refresh() would dereference them.
    _ticks.clear();
    if (_listed.empty()) {
        auto* empty = new QLabel(QStringLiteral("No hay productos en frutas/verduras todavía."));
        empty->setObjectName(QStringLiteral("produceEmptyLabel"));
        empty->setProperty("role", QStringLiteral("muted"));
        _rowsLayout->addWidget(empty);
    }
    for (const Product& product : _listed) {
        auto* tick = new QCheckBox;
        tick->setObjectName(QStringLiteral("produceTick_") + product.id);
        tick->setAccessibleName(ProductDisplayName::displayName(product));
        tick->setEnabled(ProduceWholesaleSelection::hasWholesalePrice(product));
        // The handler outlives this loop and _listed is replaced on the next delivery, so it keeps
        // its own copy of the id and not a reference to the product.
        const QString id = product.id;
        // clicked is emitted for user actions but not for setChecked(), so refresh() can set the
        // ticks without ending up here again.
        connect(tick, &QCheckBox::clicked, this, [this, id](bool ticked) {
            // Starts from the set on display, not from _selection, which may still be nullopt. If
            // the default shows A, B and C, unticking B stores A and C.
            QSet<QString> selection = ProduceWholesaleSelection::shown(_selection, _listed);
            if (ticked)
                selection.insert(id);
            else
                selection.remove(id);
            setSelection(selection);
        });
        _ticks.insert(id, tick);
        _rowsLayout->addWidget(productRow(product, tick));
    }
    // New ticks start unchecked; this sets them from the selection and updates the counts.
    refresh();
}

void ProduceWholesaleRuleScreen::setSelection(QSet<QString> selection)
{
    _selection = std::move(selection);
    refresh();
}

// Recomputes ticks, counts and button states from _selection, _listed and the quantity text. It
// changes none of these, so it can be called after any change.
void ProduceWholesaleRuleScreen::refresh()
{
    const QSet<QString> shown = ProduceWholesaleSelection::shown(_selection, _listed);
    for (auto tick = _ticks.cbegin(); tick != _ticks.cend(); ++tick)
        tick.value()->setChecked(shown.contains(tick.key()));
    // Counts through toApply(), as apply() does, so the number on the button is the number of
    // products that would be sent.
    const std::size_t chosen = ProduceWholesaleSelection::toApply(_listed, shown).size();
    // Covers all listed products whatever is chosen: with 5 listed and 2 of them unpriced, this
    // stays 2 after "Ninguno".
    const auto withoutPrice = std::count_if(_listed.begin(), _listed.end(), [](const Product& product) {
        return !ProduceWholesaleSelection::hasWholesalePrice(product);
    });
    _counts->setText(CountedText::of(qint64(chosen), QStringLiteral("seleccionado"), QStringLiteral("seleccionados"))
                     + QStringLiteral(" · ") + QString::number(withoutPrice)
                     + QStringLiteral(" sin precio de mayoreo"));
    // Without a single priced product there is nothing either button could change.
    const bool anyPriced = std::any_of(_listed.begin(), _listed.end(), &ProduceWholesaleSelection::hasWholesalePrice);
    _all->setEnabled(anyPriced);
    _none->setEnabled(anyPriced);
    const std::optional<double> quantity = minQuantity();
    _applyButton->setIdleText(
        QStringLiteral("Aplicar regla a ")
        + CountedText::of(qint64(chosen), QStringLiteral("producto"), QStringLiteral("productos")));
    // The finite test is needed besides the sign test, because infinity is also greater than 0.
    _applyButton->setAvailable(quantity && std::isfinite(*quantity) && *quantity > 0 && chosen > 0);
}

// Works out quantity and products afresh from the current state, in the same way as refresh(),
// then writes them in the background while the button shows that it is busy.
void ProduceWholesaleRuleScreen::apply()
{
    const std::optional<double> quantity = minQuantity();
    const std::vector<Product> products
        = ProduceWholesaleSelection::toApply(_listed, ProduceWholesaleSelection::shown(_selection, _listed));
    // The busy test stops a second run while one is under way. The availability test brings in the
    // finite and positive checks of refresh(), which minQuantity() does not make itself.
    if (_applyButton->isBusy() || !_applyButton->isAvailable() || !quantity || products.empty())
        return;
    // The job gets its own copies of the products and the minimum and does not touch the screen,
    // so a delivery that replaces _listed meanwhile cannot alter what is written.
    runBusy(_applyButton, QStringLiteral("Aplicando..."),
            _services.db().run([products, minimum = *quantity](Repositories& r) {
                ActingPermission::require(r, rulesPermission);
                return r.products().applyWholesaleThresholdRule(products, minimum);
            }),
            [this](int changed) {
                // Reports the count returned by the job, not the number of products sent to it.
                SnackBar::show(
                    this,
                    QStringLiteral("Regla aplicada a ")
                        + CountedText::of(changed, QStringLiteral("producto."), QStringLiteral("productos.")));
            });
}

} // namespace korvel
