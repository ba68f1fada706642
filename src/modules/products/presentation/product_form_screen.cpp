/*
 * Creates and edits a product, and can register a new one as a medicine. The fields are built
 * first, then filled from defaults or the stored product while watches deliver families,
 * categories and codes. A save goes through save, readSaveInput and a check on the database
 * worker, then writes in one transaction; answers come back to the form as callbacks. Codes and
 * sale modes wait in pending lists while creating, but are stored at once while editing. _saving
 * bars a second save until finishSave runs, and _changeByForm marks text the form writes itself.
 */
#include "modules/products/presentation/product_form_screen.h"

#include "core/catalog/product_display.h"
#include "core/sales/sale_mode_unit_rule.h"
#include "core/utils/business_categories.h"
#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/bulk_unit.h"
#include "korvel_register_shared/entry_bounds.h"
#include "korvel_register_shared/quantity_text.h"
#include "korvel_register_shared/money.h"
#include "modules/products/application/acting_permission.h"
#include "modules/products/application/product_form_fields.h"
#include "modules/products/presentation/draft_sale_modes_section.h"
#include "modules/products/presentation/live_sale_modes_section.h"
#include "modules/products/presentation/product_code_dialogs.h"
#include "modules/products/presentation/product_code_section.h"
#include "repositories/catalog_watches.h"
#include "repositories/category_repository.h"
#include "repositories/family_repository.h"
#include "repositories/family_sale_prices.h"
#include "repositories/medicine_repository.h"
#include "repositories/pricing_settings_repository.h"
#include "repositories/product_repository.h"
#include "repositories/tax_settings_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/current_user_state.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/audit_history_list.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/select_on_focus.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/wheel_guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// The buttons and rows go by these keys, and the database tasks check rights again when they run,
// since the user's rights may have changed in between.
const QString createPermission = QStringLiteral("create_products");
const QString editPermission = QStringLiteral("edit_products");
const QString specialRulesPermission = QStringLiteral("special_rules");
const QString physicalItem = QStringLiteral("physical");

// A mode other than the two named ones, including an empty one, reads "Individual".
QString familyModeLabel(const QString& mode)
{
    if (mode == QStringLiteral("shared"))
        return QStringLiteral("Compartido (bolsa única)");
    if (mode == QStringLiteral("detailed"))
        return QStringLiteral("Detallado (por variante)");
    return QStringLiteral("Individual");
}

QLabel* helpLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    return label;
}

/** A label over its field, as one column. */
QVBoxLayout* labelledColumn(const QString& label, QWidget* field, QWidget* parent, const QString& help = {})
{
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(field);
    column->addWidget(caption);
    column->addWidget(field);
    if (!help.isEmpty())
        column->addWidget(helpLabel(help, parent));
    return column;
}

QLineEdit* newLineEdit(const QString& objectName, const QString& hint, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    return field;
}

/** Stores the sale modes typed while creating for @p productId, in their order. */
void savePendingSaleModes(Repositories& repositories, const QString& productId, const QList<DraftSaleMode>& modes)
{
    for (const DraftSaleMode& mode : modes)
        repositories.products().addSaleMode(mode.toNewSaleMode(productId));
}

// The lists are created before their entries arrive, so room for twelve characters is asked for up
// front. The wheel guard keeps scrolling the page from changing a choice.
QComboBox* newComboBox(const QString& objectName, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    combo->setMinimumContentsLength(12);
    ignoreWheelUnlessFocused(combo);
    return combo;
}

/**
 * What the save left as it was of what was typed, because the product's family sets it: "El precio lo fija la
 * familia «Refrescos 600»: queda en $18.00." Empty when every typed price was stored.
 */
QString keptByFamilyNote(Repositories& r, const Product& stored, qint64 typedSaleCents,
                         std::optional<qint64> typedCostCents)
{
    // Compares what is stored after the save with what was typed. With 2000 cents typed and 1800
    // stored, the note names the family and says the price stays at $18.00, provided a family is
    // found that sets it. chopped(1) drops the last character of the family message so that the
    // sentence can go on. An empty cost field produces no cost note.
    QStringList notes;
    if (stored.salePriceCents != typedSaleCents) {
        if (const std::optional<QString> family = r.products().priceSetterName(stored))
            notes.append(FamilySalePrices::setByFamilyMessage(*family).chopped(1) + QStringLiteral(": queda en ")
                         + Money::format(stored.salePriceCents) + QLatin1Char('.'));
    }
    if (typedCostCents && stored.costPriceCents != typedCostCents) {
        if (const std::optional<QString> family = r.products().costSetterName(stored))
            notes.append(FamilySalePrices::costSetByFamilyMessage(*family).chopped(1) + QStringLiteral(": queda en ")
                         + Money::format(stored.costPriceCents.value_or(0)) + QLatin1Char('.'));
    }
    return notes.join(QLatin1Char(' '));
}

} // namespace

/** What the save reads from the fields at its start. */
struct ProductFormScreen::SaveInput
{
    QString name;
    qint64 salePriceCents = 0;
    // Read once at the start of the save, so the whole save follows one answer even if the
    // signed-in user's rights change while it runs.
    bool specialRules = false;
    std::optional<QString> familyId;
    // The code still standing in the entry field, not yet a chip. The save takes it along, so the
    // user need not press "+" first.
    QString draftCode;
    QString draftType;
    // In this and the following optional values, nullopt means that the field gave no value.
    std::optional<QString> brand;
    std::optional<QString> presentationUnit;
    std::optional<double> presentationValue;
    std::optional<QString> categoryId;
    std::optional<qint64> costCents;
    std::optional<qint64> wholesaleCents;
    std::optional<double> wholesaleMinimum;
    std::optional<qint64> special1Cents;
    std::optional<qint64> special2Cents;
    std::optional<double> minStock;
};

/** What the worker found before a new product is stored. */
struct ProductFormScreen::CreateCheck
{
    /** The product that already has the code being typed. */
    std::optional<Product> draftOwner;
    /** The first code to store that another product has, with that product. */
    std::optional<std::pair<QString, Product>> storedCodeOwner;
    // Filled only when no code belongs to another product; a code conflict ends the check before
    // the search for similar names.
    std::vector<ProductSimilarityMatch> similar;
};

// The order in the body matters. buildBody creates the widgets that every later call and callback
// writes to, so it comes before the watches and signals. Defaults are loaded for both uses of the
// form, the stored product and its codes only when editing. Medicine mode applies to new products
// alone; it tests the member _productId because the parameter has already been moved from.
ProductFormScreen::ProductFormScreen(AppServices& services, std::optional<QString> productId, bool embedded,
                                     bool medicineMode, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _productId(std::move(productId))
    , _embedded(embedded)
    , _medicineMode(medicineMode && !_productId)
    , _body(new AsyncView)
{
    setObjectName(QStringLiteral("productFormScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An embedded form is part of another page and has no title of its own.
    if (!_embedded) {
        setProperty("korvelPage", true);
        auto* title = new QLabel(_medicineMode ? QStringLiteral("Nuevo medicamento")
                                 : creating()  ? QStringLiteral("Nuevo producto")
                                               : QStringLiteral("Editar producto"));
        title->setObjectName(QStringLiteral("productFormTitle"));
        title->setProperty("role", QStringLiteral("heading"));
        title->setContentsMargins(20, 12, 20, 0);
        layout->addWidget(title);
    }
    layout->addWidget(_body, 1);
    buildBody();

    // The whole form waits for the family list: the save takes the chosen family's inventory mode.
    _services.db().watch<std::vector<Family>>(
        FamilyRepository::tables(), this, [](Repositories& r) { return r.families().getAll(); },
        [this](const std::vector<Family>& families) { showFamilies(families); },
        [this](const KorvelError& error) { _body->showError(error.message()); });
    // Unlike the families, the categories are not needed to save: if they fail to load, the row is
    // hidden and the form stays usable.
    _services.db().watch<std::vector<Category>>(
        CategoryRepository::tables(), this, [](Repositories& r) { return r.categories().getAll(); },
        [this](const std::vector<Category>& categories) { showCategories(categories); },
        [this](const KorvelError&) { _categoryRow->hide(); });

    // Modules and rights can change while the form is open, so the rows are shown and hidden again
    // each time.
    connect(&_services.businessProfile(), &BusinessProfileState::changed, this, &ProductFormScreen::refreshVisibility);
    connect(&_services.currentUser(), &CurrentUserState::changed, this, &ProductFormScreen::refreshVisibility);
    connect(&_services.autoRoundingConfigController(), &SettingsController::changed, this,
            &ProductFormScreen::refreshVisibility);
    // The signals above report later changes only, so the first state has to be applied by hand.
    refreshVisibility();
    loadDefaults();
    if (!creating()) {
        loadExisting();
        watchLiveCodes();
    }
}

ProductFormScreen::~ProductFormScreen()
{
    // Deleting the child widgets moves the focus: the watch reads members of this form.
    disconnect(_focusWatch);
}

// The field is added to the layout with its caption, but without an error line; checkField makes
// one where the text has to be checked.
QLineEdit* ProductFormScreen::addLineEdit(const QString& objectName, const QString& label, const QString& hint,
                                          QWidget* parent, QVBoxLayout* layout)
{
    QLineEdit* field = newLineEdit(objectName, hint, parent);
    layout->addLayout(labelledColumn(label, field, parent));
    return field;
}

// Builds the fields from top to bottom. The event filter, the signal connections and the first
// refresh come at the end, because they touch fields from all over the form and would meet null
// pointers if they ran earlier.
void ProductFormScreen::buildBody()
{
    _form = new QWidget;
    _form->setObjectName(QStringLiteral("productFormBody"));
    auto* layout = new QVBoxLayout(_form);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* codesHeading = new QLabel(QStringLiteral("Códigos (UPC/EAN, proveedor, QR)"), _form);
    codesHeading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(codesHeading);
    _codes = new ProductCodeSection(_form);
    layout->addWidget(_codes);
    connect(_codes, &ProductCodeSection::addRequested, this, &ProductFormScreen::addCodeFromDraft);
    // The chips carry positions in _pendingCodes. Drawing them again after each removal renumbers
    // them, so the next click names the right entry.
    connect(_codes, &ProductCodeSection::removePendingRequested, this, [this](int index) {
        if (index >= 0 && index < _pendingCodes.size())
            _pendingCodes.removeAt(index);
        _codes->showPendingCodes(_pendingCodes);
    });
    connect(_codes, &ProductCodeSection::removeLiveRequested, this, &ProductFormScreen::removeLiveCode);

    _name = addLineEdit(QStringLiteral("productNameLineEdit"), QStringLiteral("Nombre visible"),
                        QStringLiteral("Ej. Refresco de cola, Papas fritas, Playera"), _form, layout);

    _presentationRow = new QWidget(_form);
    auto* presentation = new QVBoxLayout(_presentationRow);
    presentation->setContentsMargins(0, 0, 0, 0);
    auto* presentationFields = new QHBoxLayout;
    _presentationValue
        = newLineEdit(QStringLiteral("productPresentationValueLineEdit"), QStringLiteral("Ej. 600"), _presentationRow);
    _presentationUnit = newComboBox(QStringLiteral("productPresentationUnitComboBox"), _presentationRow);
    // The first entry stands for no unit: it has neither text nor data. fillFrom may give it
    // hidden data for a unit that is not in the list.
    _presentationUnit->addItem(QString());
    for (const QString& unit :
         {QStringLiteral("ml"), QStringLiteral("g"), QStringLiteral("kg"), QStringLiteral("pieza")})
        _presentationUnit->addItem(unit, unit);
    presentationFields->addLayout(labelledColumn(QStringLiteral("Presentación"), _presentationValue, _presentationRow),
                                  1);
    presentationFields->addLayout(
        labelledColumn(QStringLiteral("Unidad presentación"), _presentationUnit, _presentationRow), 1);
    presentation->addLayout(presentationFields);
    presentation->addWidget(checkField(_presentationValue, &QuantityText::refusal));
    _preview = helpLabel(QString(), _presentationRow);
    _preview->setObjectName(QStringLiteral("displayNamePreviewLabel"));
    presentation->addWidget(_preview);
    layout->addWidget(_presentationRow);

    _categoryRow = new QWidget(_form);
    auto* categoryLayout = new QHBoxLayout(_categoryRow);
    categoryLayout->setContentsMargins(0, 0, 0, 0);
    _category = newComboBox(QStringLiteral("productCategoryComboBox"), _categoryRow);
    categoryLayout->addLayout(labelledColumn(QStringLiteral("Categoría"), _category, _categoryRow), 1);
    _newCategory = new QToolButton(_categoryRow);
    _newCategory->setObjectName(QStringLiteral("newCategoryButton"));
    _newCategory->setText(QStringLiteral("+"));
    _newCategory->setToolTip(QStringLiteral("Nueva categoría"));
    _newCategory->setFocusPolicy(Qt::StrongFocus);
    categoryLayout->addWidget(_newCategory, 0, Qt::AlignBottom);
    _categoryRow->hide(); // until the categories arrive
    layout->addWidget(_categoryRow);
    connect(_newCategory, &QToolButton::clicked, this, &ProductFormScreen::createCategory);

    // A medicine keeps its own stock in lots: it never belongs to a family.
    _familyRow = new QWidget(_form);
    auto* familyLayout = new QVBoxLayout(_familyRow);
    familyLayout->setContentsMargins(0, 0, 0, 0);
    _family = newComboBox(QStringLiteral("productFamilyComboBox"), _familyRow);
    familyLayout->addLayout(labelledColumn(QStringLiteral("Familia comercial"), _family, _familyRow));
    _familyMode = helpLabel(QString(), _familyRow);
    _familyMode->setObjectName(QStringLiteral("familyModeLabel"));
    familyLayout->addWidget(_familyMode);
    // writeNewProduct drops the family for a medicine as well, so hiding the row is not what
    // enforces this.
    _familyRow->setVisible(!_medicineMode);
    layout->addWidget(_familyRow);

    auto* prices = new QHBoxLayout;
    _cost = newLineEdit(QStringLiteral("productCostPriceLineEdit"), QString(), _form);
    _sale = newLineEdit(QStringLiteral("productSalePriceLineEdit"), QString(), _form);
    QVBoxLayout* costColumn = labelledColumn(QStringLiteral("Precio de compra"), _cost, _form);
    // checkPrice also enters the field in the list that save goes through before reading anything.
    costColumn->addWidget(checkPrice(_cost));
    _familyCost = helpLabel(QString(), _form);
    _familyCost->setObjectName(QStringLiteral("productFamilyCostLabel"));
    _familyCost->hide();
    costColumn->addWidget(_familyCost);
    prices->addLayout(costColumn, 1);
    QVBoxLayout* saleColumn = labelledColumn(QStringLiteral("Precio de venta"), _sale, _form);
    saleColumn->addWidget(checkPrice(_sale));
    _familyPrice = helpLabel(QString(), _form);
    _familyPrice->setObjectName(QStringLiteral("productFamilyPriceLabel"));
    _familyPrice->hide();
    saleColumn->addWidget(_familyPrice);
    prices->addLayout(saleColumn, 1);
    // The field of a column without an error stays level with the other.
    costColumn->addStretch();
    saleColumn->addStretch();
    layout->addLayout(prices);
    _margin = helpLabel(QString(), _form);
    _margin->setObjectName(QStringLiteral("marginLabel"));
    layout->addWidget(_margin);

    _specialCard = new QGroupBox(QStringLiteral("Precios Especiales (Pedidos / Cotizaciones)"), _form);
    auto* special = new QHBoxLayout(_specialCard);
    // These two columns sit in a card of their own, so that one setVisible in refreshVisibility
    // hides them both with their error lines.
    _special1 = newLineEdit(QStringLiteral("productSpecialPrice1LineEdit"), QStringLiteral("$ "), _specialCard);
    _special2 = newLineEdit(QStringLiteral("productSpecialPrice2LineEdit"), QStringLiteral("$ "), _specialCard);
    QVBoxLayout* special1 = labelledColumn(QStringLiteral("Precio Especial 1"), _special1, _specialCard,
                                           QStringLiteral("Cotizaciones / clientes opción 1"));
    QVBoxLayout* special2 = labelledColumn(QStringLiteral("Precio Especial 2"), _special2, _specialCard,
                                           QStringLiteral("Cotizaciones / clientes opción 2"));
    special1->addWidget(checkPrice(_special1));
    special2->addWidget(checkPrice(_special2));
    for (QVBoxLayout* column : {special1, special2}) {
        column->addStretch();
        special->addLayout(column, 1);
    }
    layout->addWidget(_specialCard);

    _specialRulesNote = helpLabel(
        QStringLiteral("El mayoreo, las promociones y las presentaciones los configura quien tenga el permiso de "
                       "Reglas especiales. Vender con esas reglas no necesita permiso: se aplican solas."),
        _form);
    layout->addWidget(_specialRulesNote);
    // Shown only to users with the special rules right; the note above takes its place for the
    // others. Because refusedField skips hidden fields, text in this row cannot block their save.
    _wholesaleRow = new QWidget(_form);
    auto* wholesale = new QHBoxLayout(_wholesaleRow);
    wholesale->setContentsMargins(0, 0, 0, 0);
    _wholesale = newLineEdit(QStringLiteral("productWholesalePriceLineEdit"), QString(), _wholesaleRow);
    _wholesaleMinimum = newLineEdit(QStringLiteral("productWholesaleMinQuantityLineEdit"), QString(), _wholesaleRow);
    QVBoxLayout* wholesalePrice = labelledColumn(QStringLiteral("Precio de mayoreo"), _wholesale, _wholesaleRow,
                                                 QStringLiteral("Precio por unidad al alcanzar el mínimo."));
    wholesalePrice->addWidget(checkPrice(_wholesale));
    wholesale->addLayout(wholesalePrice, 1);
    QVBoxLayout* wholesaleMinimum
        = labelledColumn(QStringLiteral("Desde cuántas unidades"), _wholesaleMinimum, _wholesaleRow,
                         QStringLiteral("Se aplica automáticamente a toda la línea."));
    wholesaleMinimum->addWidget(checkField(_wholesaleMinimum, &ProductFormFields::wholesaleMinimumError));
    wholesale->addLayout(wholesaleMinimum, 1);
    layout->addWidget(_wholesaleRow);

    _unit = newComboBox(QStringLiteral("productSaleUnitComboBox"), _form);
    QVBoxLayout* unitColumn = labelledColumn(QStringLiteral("Cómo se vende"), _unit, _form);
    _unitError = new FieldErrorLabel(QStringLiteral("productSaleUnitComboBoxError"), _form);
    unitColumn->addWidget(_unitError);
    layout->addLayout(unitColumn);
    // activated fires for a choice made by the user, not for setCurrentIndex. The form can
    // therefore refill the list without it counting as a pick.
    connect(_unit, &QComboBox::activated, this, &ProductFormScreen::onUnitPicked);

    _advancedNote = new QLabel(QStringLiteral("Marca, stock mínimo y promociones viven en \"Productos avanzados\" — "
                                              "actívalo en Configuración → Datos del negocio si los necesitas."),
                               _form);
    _advancedNote->setWordWrap(true);
    _advancedNote->setFrameShape(QFrame::StyledPanel);
    _advancedNote->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(_advancedNote);
    // The brand, the minimum stock and the sale modes share this box, so the advanced module shows
    // or hides them together.
    _advancedBox = new QWidget(_form);
    auto* advanced = new QVBoxLayout(_advancedBox);
    advanced->setContentsMargins(0, 0, 0, 0);
    _brand = addLineEdit(QStringLiteral("productBrandLineEdit"), QStringLiteral("Marca (solo búsqueda/orden)"),
                         QStringLiteral("Ej. Embotelladora del Valle, Panificadora"), _advancedBox, advanced);
    _minStock
        = addLineEdit(QStringLiteral("productMinStockLineEdit"), QStringLiteral("Stock mínimo (alerta en Reportes)"),
                      QStringLiteral("Déjalo vacío para no vigilar este producto"), _advancedBox, advanced);
    advanced->addWidget(checkField(_minStock, &ProductFormFields::minimumStockError));
    _saleModeBox = new QWidget(_advancedBox);
    auto* saleModes = new QVBoxLayout(_saleModeBox);
    saleModes->setContentsMargins(0, 8, 0, 0);
    _saleModeHeading = new QLabel(_saleModeBox);
    _saleModeHeading->setObjectName(QStringLiteral("saleModesHeading"));
    _saleModeHeading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    saleModes->addWidget(_saleModeHeading);
    // Used until a stored product has loaded. showLiveSaleModes then replaces it and sets the
    // pointer to null, so later uses have to test it.
    _draftSaleModes = new DraftSaleModesSection(_saleModeBox);
    saleModes->addWidget(_draftSaleModes);
    advanced->addWidget(_saleModeBox);
    layout->addWidget(_advancedBox);
    // The section only shows drafts. The form owns the list, changes it here and hands it back to
    // be drawn.
    connect(_draftSaleModes, &DraftSaleModesSection::draftAdded, this, [this](const DraftSaleMode& mode) {
        _pendingSaleModes.append(mode);
        showPendingSaleModes();
    });
    connect(_draftSaleModes, &DraftSaleModesSection::draftRemoved, this, [this](int index) {
        if (index >= 0 && index < _pendingSaleModes.size())
            _pendingSaleModes.removeAt(index);
        showPendingSaleModes();
    });

    _noInventory = new QCheckBox(QStringLiteral("Este producto no maneja inventario"), _form);
    _noInventory->setObjectName(QStringLiteral("noInventoryCheckBox"));
    layout->addWidget(_noInventory);
    layout->addWidget(helpLabel(QStringLiteral("Se vende sin descontar existencias (servicios, productos al momento, "
                                               "etc.). Los demás productos siguen igual."),
                                _form));
    // The checkbox knows two item types. A product of another type keeps its own, because
    // unticking a box that is already unticked emits no toggled signal and _itemType stays as
    // loaded.
    connect(_noInventory, &QCheckBox::toggled, this,
            [this](bool on) { _itemType = on ? QStringLiteral("service") : QStringLiteral("physical"); });

    _active = new QCheckBox(QStringLiteral("Producto activo"), _form);
    _active->setObjectName(QStringLiteral("productActiveCheckBox"));
    _active->setToolTip(
        QStringLiteral("Desactivado: no aparece para vender. Suele pasar con productos nuevos importados "
                       "de un catálogo de proveedor — revisa el precio de venta antes de activarlo."));
    // fillFrom shows it when the loaded product is inactive; for a new or active product it stays
    // hidden.
    _active->hide();
    layout->addWidget(_active);

    auto* buttons = new QHBoxLayout;
    _save = new QPushButton(saveLabel(), _form);
    _save->setObjectName(QStringLiteral("saveProductButton"));
    buttons->addWidget(_save);
    _cancel = new QPushButton(QStringLiteral("Cancelar"), _form);
    _cancel->setObjectName(QStringLiteral("cancelProductButton"));
    // Only a new product has something to abandon with this button; clearAfterCreate resets the
    // form to a blank new product.
    _cancel->setVisible(creating());
    buttons->addWidget(_cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(_save, &QPushButton::clicked, this, &ProductFormScreen::save);
    connect(_cancel, &QPushButton::clicked, this, [this] {
        // The fields are cleared in both cases. An embedded form stays where it is, ready for the
        // next product; a page of its own is closed.
        clearAfterCreate();
        if (!_embedded)
            closePage();
    });

    if (!creating()) {
        auto* heading = new QLabel(QStringLiteral("Historial de cambios"), _form);
        heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
        layout->addWidget(heading);
        // The history needs a stored product, so the id is read only when editing.
        layout->addWidget(new AuditHistoryList(_services.db(), QStringLiteral("product"), *_productId, _form));
    }
    layout->addStretch();

    // The filter sees key presses before the fields do, which lets Enter walk the form in
    // eventFilter.
    for (QWidget* field : focusOrder())
        field->installEventFilter(this);
    connect(_name, &QLineEdit::textChanged, this, &ProductFormScreen::refreshComputedLines);
    connect(_presentationValue, &QLineEdit::textChanged, this, &ProductFormScreen::refreshComputedLines);
    // The preview has to be renewed before the focus moves on, and moveOnFrom must come last since
    // it may change which field is active.
    connect(_presentationUnit, &QComboBox::activated, this, [this] {
        refreshComputedLines();
        moveOnFrom(_presentationUnit);
    });
    connect(_category, &QComboBox::activated, this, [this] { moveOnFrom(_category); });
    connect(_family, &QComboBox::activated, this, [this] {
        refreshComputedLines();
        moveOnFrom(_family);
    });
    // textEdited fires for typing only, textChanged also for text set by code. Price suggestions
    // hang on the first, so that one suggestion does not set off the next; the computed lines hang
    // on the second, so that they follow suggested prices too.
    connect(_cost, &QLineEdit::textEdited, this, &ProductFormScreen::onCostEdited);
    connect(_cost, &QLineEdit::textChanged, this, &ProductFormScreen::refreshComputedLines);
    connect(_sale, &QLineEdit::textEdited, this, &ProductFormScreen::onSaleEdited);
    connect(_sale, &QLineEdit::textChanged, this, &ProductFormScreen::refreshComputedLines);
    // Rounds once the user leaves the field rather than while typing, when a half-typed number
    // would be changed under the cursor.
    connect(_sale, &QLineEdit::editingFinished, this, &ProductFormScreen::roundSaleField);

    // The scroll area is kept in _scroll so that failSaveAtUnit can bring the unit field into
    // view.
    QScrollArea* scroll = scrollingPage(_form);
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("productFormScroll"));
    _body->setContent(scroll);
    // The keyboard walks the whole form: the field that takes the focus is scrolled into view.
    _focusWatch = connect(qApp, &QApplication::focusChanged, scroll, [this, scroll](QWidget*, QWidget* now) {
        if (now && _form->isAncestorOf(now))
            scroll->ensureWidgetVisible(now, 20, 40);
    });
    // A new product starts at its code; an edited one with no field focused, so a stray key changes nothing.
    if (creating())
        setFocusProxy(_codes->codeField());
    else
        setFocusPolicy(Qt::StrongFocus);
    // The unit list is filled here for the first time. The computed lines follow, since they also
    // set up the sale mode section from the unit and the price.
    showUnitSelection();
    refreshComputedLines();
}

// Selecting the text on focus lets a new price replace the old one without deleting it first.
// Amounts below zero are refused; the message appears beneath the field.
FieldErrorLabel* ProductFormScreen::checkPrice(QLineEdit* field)
{
    SelectOnFocus::install(field);
    return checkField(field, [](const QString& text) { return EntryBounds::amountRefusal(text, AmountSign::NotNegative); });
}

// Ties a field to the function that judges its text. An empty answer means the text is accepted.
// The label is renewed on each change of text, also when the form writes it, and the pair is kept
// in _fieldChecks so that the save applies the same test. Captureless lambdas fit the plain
// function pointer.
FieldErrorLabel* ProductFormScreen::checkField(QLineEdit* field, QString (*errorOf)(const QString&))
{
    auto* error = new FieldErrorLabel(field->objectName() + QStringLiteral("Error"), field->parentWidget());
    connect(field, &QLineEdit::textChanged, error,
            [error, errorOf](const QString& text) { error->setMessage(errorOf(text)); });
    _fieldChecks.append({field, errorOf});
    return error;
}

// Returns the first refused field in the order the checks were set up, or null when the save may
// go on. A hidden field is passed over: the user could neither see nor mend its error. isVisibleTo
// asks about visibility within this form, so it does not matter whether the page itself is on
// screen.
QLineEdit* ProductFormScreen::refusedField() const
{
    for (const auto& [field, errorOf] : _fieldChecks) {
        if (field->isVisibleTo(this) && !errorOf(field->text()).isEmpty())
            return field;
    }
    return nullptr;
}

QString ProductFormScreen::saveLabel() const
{
    return _medicineMode ? QStringLiteral("Guardar medicamento") : QStringLiteral("Guardar producto");
}

// Answers for the interface only. The writes check again on the worker with ActingPermission.
bool ProductFormScreen::can(const QString& key) const
{
    return _services.currentUser().currentUserCan(key);
}

// Runs at start, after a product has loaded, and when the business profile, the user or the
// rounding settings change. It hides rows without clearing them, so a module that is switched off
// and on again finds its text unchanged, and an edit still saves the loaded values.
void ProductFormScreen::refreshVisibility()
{
    const BusinessProfileState& profile = _services.businessProfile();
    const bool specialRules = can(specialRulesPermission);
    const bool advanced = profile.moduleActive(ModuleKey::advancedProducts);
    _presentationRow->setVisible(profile.moduleActive(ModuleKey::productPresentations));
    _specialCard->setVisible(profile.moduleActive(ModuleKey::specialPrices));
    _wholesaleRow->setVisible(specialRules);
    _specialRulesNote->setVisible(!specialRules);
    _advancedBox->setVisible(advanced);
    _advancedNote->setVisible(!advanced);
    // Both conditions count: sale modes are an advanced feature, and setting them up takes the
    // special rules right.
    _saleModeBox->setVisible(advanced && specialRules);
    // The checkbox switches between these two types, so it is not offered for a product of another
    // type, which it would turn into one of them.
    _noInventory->setVisible(_itemType == QStringLiteral("physical") || _itemType == QStringLiteral("service"));
    // The hardware module decides whether the metre is offered, so the unit list has to follow the
    // profile.
    showUnitSelection();
}

// Rebuilds every line that is derived from the fields: the name preview, the margin, the family's
// mode and notes, and the sale mode section. It only reads the fields and writes labels, so it can
// be called after each change without starting another.
void ProductFormScreen::refreshComputedLines()
{
    _preview->setText(QStringLiteral("Nombre visible: ")
                      + ProductFormFields::displayNamePreview(_name->text(), _presentationValue->text(),
                                                              _presentationUnit->currentData().toString()));
    // An empty text means there is no margin to show, and the line is then hidden instead of
    // leaving a gap.
    const QString margin = ProductFormFields::marginLine(ProductFormFields::readMoney(_sale->text()),
                                                         ProductFormFields::readMoney(_cost->text()));
    _margin->setText(margin);
    _margin->setVisible(!margin.isEmpty());
    const std::optional<QString> familyId = selectedId(_family);
    QString mode;
    QString priceNote;
    QString costNote;
    for (const Family& family : _families) {
        if (!familyId || family.id != *familyId)
            continue;
        // The two notes depend on separate values: a family may suggest a sale price and no cost,
        // and then only the sale field says that the family sets it. A family whose mode imposes
        // no prices gives neither note.
        mode = family.inventoryMode;
        if (FamilySalePrices::imposesPrices(mode) && family.suggestedSalePriceCents)
            priceNote = FamilySalePrices::setByFamilyMessage(family.name);
        if (FamilySalePrices::imposesPrices(mode) && family.suggestedCostPriceCents)
            costNote = FamilySalePrices::costSetByFamilyMessage(family.name);
    }
    _familyMode->setText(QStringLiteral("Modo de inventario de la familia: ") + familyModeLabel(mode));
    _familyMode->setVisible(familyId.has_value());
    // A changed price or cost is saved as the family's: each field says so.
    _familyPrice->setText(priceNote);
    _familyPrice->setVisible(!priceNote.isEmpty());
    _familyCost->setText(costNote);
    _familyCost->setVisible(!costNote.isEmpty());
    // Needed here because the draft section works with the sale price, which may just have
    // changed.
    refreshSaleModes();
}

// The first entry of the category and family lists has no data, so its empty string becomes
// nullopt, meaning none chosen.
std::optional<QString> ProductFormScreen::selectedId(const QComboBox* combo) const
{
    const QString id = combo->currentData().toString();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

// Selects an entry by its id. Without an id it takes the first entry, which stands for none, so
// the list must already hold that entry. An id that is not listed gets an entry of its own with
// the given label.
void ProductFormScreen::selectOrKeep(QComboBox* combo, const std::optional<QString>& id, const QString& missingLabel)
{
    if (!id) {
        combo->setCurrentIndex(0);
        return;
    }
    int index = combo->findData(*id);
    if (index < 0) {
        // An archived category or family of an edited product stays chosen, so saving keeps it.
        combo->addItem(missingLabel, *id);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// Runs on each delivery and rebuilds the list from nothing. The current choice is read before
// clear, which would lose it. If nothing is chosen, the category of the loaded product is used, so
// the product and the list may arrive in either order.
void ProductFormScreen::showCategories(const std::vector<Category>& categories)
{
    const std::optional<QString> current = selectedId(_category);
    _categories = categories;
    // Clearing and refilling does not emit activated, so the focus does not jump while the user is
    // elsewhere.
    _category->clear();
    _category->addItem(QStringLiteral("Sin categoría"));
    for (const Category& category : categories)
        _category->addItem(category.name + QStringLiteral(" · ") + businessCategoryLabelForCategoryName(category.name),
                           category.id);
    selectOrKeep(_category, current ? current : _keptCategoryId, QStringLiteral("(categoría archivada)"));
    _categoryRow->show();
}

void ProductFormScreen::showFamilies(const std::vector<Family>& families)
{
    // As with the categories, the choice has to be read before the list is cleared, and
    // _keptFamilyId covers a product that loaded first.
    const std::optional<QString> current = selectedId(_family);
    _families = families;
    _family->clear();
    _family->addItem(QStringLiteral("Sin familia"));
    for (const Family& family : families)
        _family->addItem(family.name, family.id);
    selectOrKeep(_family, current ? current : _keptFamilyId, QStringLiteral("(familia archivada)"));
    // The family's mode or suggested prices may have changed along with the list, so its notes are
    // written again.
    refreshComputedLines();
    // Asked before showContent, which ends the loading state. Later deliveries find it false and
    // leave the focus alone.
    const bool first = _body->isLoading();
    _body->showContent();
    // Only when nothing of the form has the focus yet: the code field may have taken it already, and the
    // person may have typed a code and moved on before the lists arrived.
    const QWidget* focused = QApplication::focusWidget();
    if (first && creating() && isVisible() && !(focused && _form->isAncestorOf(focused)))
        focusStart();
}

// Does nothing when editing, where no field should hold the focus at the start.
void ProductFormScreen::focusStart()
{
    if (creating())
        _codes->codeField()->setFocus(Qt::OtherFocusReason);
}

// --- Loading ---

void ProductFormScreen::loadDefaults()
{
    // Read once at start; the pricing switches themselves are read at each use.
    _defaultMargin = _services.pricingSettingsRepository().loadDefaultMarginPercent();
    // Editing takes the tax rate and the prices from the stored product, so the rest is for new
    // ones.
    if (!creating())
        return;
    const std::optional<int> tax = _services.taxSettingsRepository().loadDefaultTaxRateBps();
    // The setting may be missing; the product is then created without a tax rate instead of with
    // zero.
    _taxRateBps = tax ? std::optional<qint64>(*tax) : std::nullopt;
    const PriceSuggestionRules rules = priceRules();
    // The cost field is still empty at this point, so a price appears only if the rules give one
    // without a cost. It is written as the form's own text, not as something the user typed.
    if (const auto sale = rules.salePriceForCost(ProductFormFields::readMoney(_cost->text())))
        writeByForm(_sale, ProductFormFields::writeMoney(sale));
}

void ProductFormScreen::loadExisting()
{
    // The id is copied so that the task does not reach into the form from the worker.
    const QString id = *_productId;
    _services.db()
        .run([id](Repositories& r) {
            std::optional<Product> product = r.products().getById(id);
            // The minimum quantity for wholesale is not part of the product: it is the preset
            // quantity of its "wholesale_threshold" sale mode. The first such mode is taken, and
            // without one the field stays empty.
            std::optional<double> wholesaleMinimum;
            if (product) {
                for (const SaleMode& mode : r.products().saleModes(id)) {
                    if (mode.modeType == QStringLiteral("wholesale_threshold")) {
                        wholesaleMinimum = mode.presetQuantity;
                        break;
                    }
                }
            }
            return std::make_pair(product, wholesaleMinimum);
        })
        .then(this, [this](const std::pair<std::optional<Product>, std::optional<double>>& loaded) {
            // If the product is gone, nothing is filled and _loaded stays empty. addCodeFromDraft
            // and continueEdit test that and write nothing.
            if (loaded.first)
                fillFrom(*loaded.first, loaded.second);
        });
}

// Copies a stored product into the fields. Values without an input of their own, such as the short
// name and the image path, go to members, so that saving hands them back unchanged. The flag is
// held throughout, so that none of this text counts as typed by the user.
void ProductFormScreen::fillFrom(const Product& product, std::optional<double> wholesaleMinimum)
{
    _changeByForm = true;
    _loaded = product;
    _name->setText(product.name);
    _shortName = product.shortName;
    _brand->setText(product.brand.value_or(QString()));
    _presentationValue->setText(product.presentationValue ? formatPresentationValue(*product.presentationValue)
                                                          : QString());
    // A missing or unknown unit gives -1, which becomes the blank first entry.
    const int unitIndex = _presentationUnit->findData(product.presentationUnit.value_or(QString()).trimmed());
    _presentationUnit->setCurrentIndex(std::max(unitIndex, 0));
    // A stored unit such as "oz" is hung on the blank entry as data. readSaveInput reads the data,
    // not the text, so an edit that leaves the list alone saves "oz" again.
    if (unitIndex < 0 && product.presentationUnit && !product.presentationUnit->trimmed().isEmpty())
        _presentationUnit->setItemData(0, *product.presentationUnit); // kept, though none of the four
    _imagePath = product.imagePath;
    // Kept as stored. The unit list may show a near match, but this text is what gets saved until
    // the user picks an entry.
    _unitText = product.unit;
    _sale->setText(ProductFormFields::writeMoney(product.salePriceCents));
    _cost->setText(ProductFormFields::writeMoney(product.costPriceCents));
    _wholesale->setText(ProductFormFields::writeMoney(product.wholesalePriceCents));
    _special1->setText(ProductFormFields::writeMoney(product.specialPrice1Cents));
    _special2->setText(ProductFormFields::writeMoney(product.specialPrice2Cents));
    _minStock->setText(ProductFormFields::writeStock(product.minStockQuantity));
    if (wholesaleMinimum)
        _wholesaleMinimum->setText(formatPresentationValue(*wholesaleMinimum));
    // Set before the lists are touched: if the families or categories arrive later, showFamilies
    // and showCategories find the product's choice here.
    _keptCategoryId = product.categoryId;
    _keptFamilyId = product.familyId;
    selectOrKeep(_category, product.categoryId, QStringLiteral("(categoría archivada)"));
    selectOrKeep(_family, product.familyId, QStringLiteral("(familia archivada)"));
    // Set before the checkbox, whose toggled handler may write it again. For a service both give
    // "service"; for other types the box stays unticked and this value stands.
    _itemType = product.itemType;
    _noInventory->setChecked(product.itemType == QStringLiteral("service"));
    _taxRateBps = product.taxRateBps;
    _active->setChecked(product.active);
    // Offered only to switch an inactive product on; an active one does not show the box.
    _active->setVisible(!product.active);
    _changeByForm = false;
    // Comes before the refreshes below: it takes the draft section away, and refreshSaleModes then
    // skips it.
    showLiveSaleModes(product);
    refreshVisibility();
    refreshComputedLines();
}

void ProductFormScreen::watchLiveCodes()
{
    // The chips are drawn from what is stored. Adding or removing a code while editing therefore
    // does not draw anything itself.
    productCodesProvider(
        _services.db(), this, *_productId,
        [this](const std::vector<ProductCode>& codes) { _codes->showLiveCodes(codes); },
        [this](const KorvelError& error) { _codes->showLiveError(error.message()); });
}

// --- Keyboard ---

QList<QWidget*> ProductFormScreen::focusOrder() const
{
    // The path of the Enter key, which ends at the save button. The code field is not in it
    // because Enter there adds a code, and neither are the checkboxes. buildBody installs the
    // event filter on these widgets, so a new field joins the walk by being listed here.
    return {_name,     _presentationValue, _presentationUnit, _category, _family, _cost,     _sale, _special1,
            _special2, _wholesale,         _wholesaleMinimum, _unit,     _brand,  _minStock, _save};
}

// Moves the focus to the first usable field from the given position on. Rows hidden by modules or
// rights are passed over. If none is left, the focus stays where it is.
void ProductFormScreen::focusNextShown(int fromIndex)
{
    const QList<QWidget*> order = focusOrder();
    for (int i = fromIndex; i < order.size(); ++i) {
        if (order[i]->isVisibleTo(_form) && order[i]->isEnabled()) {
            order[i]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Called when a field is done, by Enter or by a pick in a list. The minimum stock and the save
// button start the save; other fields pass the focus on.
void ProductFormScreen::moveOnFrom(QWidget* field)
{
    // An arrow key changes a closed list and emits activated just like a pick. eventFilter has set
    // the flag in that case; it is read and reset here, and the focus stays on the list.
    if (std::exchange(_steppingList, false) && qobject_cast<QComboBox*>(field))
        return;
    if (field == _minStock || field == _save) {
        // Enter pressed again during a save is swallowed, not queued.
        if (!_saving)
            save();
        return;
    }
    const QList<QWidget*> order = focusOrder();
    // The sale price goes straight on to the wholesale price, past the special prices.
    const int next = field == _sale ? int(order.indexOf(_wholesale)) : int(order.indexOf(field)) + 1;
    // From the sale price, position 6, the search starts at the wholesale price, position 9. If
    // that row is hidden for lack of the special rules right, it goes on to the unit at position
    // 11.
    focusNextShown(next);
}

// Turns Enter into a step to the next field. Returning true keeps the key from the field itself,
// so a list does not open and a button is not clicked a second time. Keys pressed together with a
// modifier are left to the field.
bool ProductFormScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool space = key->key() == Qt::Key_Space;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Arrows step through a list's entries without leaving it; only a real pick moves on.
        _steppingList = qobject_cast<QComboBox*>(watched) != nullptr
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp
                || key->key() == Qt::Key_PageDown || key->key() == Qt::Key_Home || key->key() == Qt::Key_End);
        if (widget && key->modifiers() == Qt::NoModifier && focusOrder().contains(widget)
            && (enter || (space && widget == _save))) {
            moveOnFrom(widget);
            return true;
        }
    }
    // Anything else goes on to the field as usual.
    return QWidget::eventFilter(watched, event);
}

// --- Prices ---

PriceSuggestionRules ProductFormScreen::priceRules() const
{
    // Put together afresh for each suggestion, so a change of the pricing settings takes effect
    // with the next keystroke. The default margin is the exception: it was read when the form
    // opened.
    PriceSuggestionRules rules;
    rules.method = _services.pricingMethodController().state();
    rules.rounding = _services.autoRoundingConfigController().state();
    rules.stepped = _services.steppedMarginConfigController().state();
    rules.defaultMarginPercent = _defaultMargin;
    return rules;
}

// For prices the form fills in itself. It leaves the flag false, so it must not be called inside a
// stretch that holds the flag for longer, as fillFrom and clearAfterCreate do.
void ProductFormScreen::writeByForm(QLineEdit* field, const QString& text)
{
    _changeByForm = true;
    field->setText(text);
    _changeByForm = false;
}

// Each edit of the cost suggests the sale price anew and replaces what stands there, even a typed
// price. If the rules give no price, for instance because they cannot work with the cost as read,
// the sale field stays as it is.
void ProductFormScreen::onCostEdited()
{
    if (_changeByForm)
        return;
    _saleTyped = false;
    if (const auto sale = priceRules().salePriceForCost(ProductFormFields::readMoney(_cost->text())))
        writeByForm(_sale, ProductFormFields::writeMoney(sale));
}

// The reverse of onCostEdited, but more careful: it fills in a cost only where there is none.
void ProductFormScreen::onSaleEdited()
{
    if (_changeByForm)
        return;
    _saleTyped = true;
    // A typed cost is never overwritten.
    const std::optional<qint64> cost = ProductFormFields::readMoney(_cost->text());
    // One cent is enough to count as a cost. An empty field or "0" does not, and may be filled in
    // from the sale price.
    if (cost && *cost >= 1)
        return;
    if (const auto suggested = priceRules().costForSalePrice(ProductFormFields::readMoney(_sale->text())))
        writeByForm(_cost, ProductFormFields::writeMoney(suggested));
}

// Shows the user the price that will be stored. readSaveInput applies the same priceToStore, so a
// price that never went through here is still rounded. Empty, unreadable and zero prices are left
// alone.
void ProductFormScreen::roundSaleField()
{
    const std::optional<qint64> sale = ProductFormFields::readMoney(_sale->text());
    if (!sale || *sale <= 0)
        return;
    const qint64 rounded = ProductFormFields::priceToStore(*sale, ProductFormFields::readMoney(_cost->text()),
                                                           _services.autoRoundingConfigController().state());
    // An unchanged price is not written again, which would reformat the text for nothing.
    if (rounded != *sale)
        writeByForm(_sale, ProductFormFields::writeMoney(rounded));
}

// Rebuilds the list and selects the entry nearest to _unitText, which it does not change. With the
// hardware module "m" shows as the metre; without it "m" shows as the piece, while "m" remains
// what is saved. Other bulk units show as the kilogram.
void ProductFormScreen::showUnitSelection()
{
    const bool hardware = _services.businessProfile().moduleActive(ModuleKey::hardwareStore);
    _unit->clear();
    _unit->addItem(QStringLiteral("Por pieza / unidad"), QStringLiteral("pieza"));
    _unit->addItem(QStringLiteral("Granel / kilogramo"), QStringLiteral("kg"));
    if (hardware)
        _unit->addItem(QStringLiteral("Por metro"), QStringLiteral("m"));
    QString shown = isBulkUnit(_unitText) ? QStringLiteral("kg") : QStringLiteral("pieza");
    if (_unitText == QStringLiteral("m"))
        shown = hardware ? QStringLiteral("m") : QStringLiteral("pieza");
    // findData gives -1 for a missing entry; the first one, the piece, is then shown.
    _unit->setCurrentIndex(std::max(0, _unit->findData(shown)));
}

// This is where the user's pick becomes the unit to save. An earlier refusal of the unit no longer
// applies, so its message goes. The sale modes follow the unit, since bulk and piece products use
// different kinds.
void ProductFormScreen::onUnitPicked(int index)
{
    const QString unit = _unit->itemData(index).toString();
    _unitText = unit.isEmpty() ? QStringLiteral("pieza") : unit;
    _unitError->setMessage(QString());
    refreshSaleModes();
    moveOnFrom(_unit);
}

// --- Codes ---

void ProductFormScreen::addPendingCode(const QString& code, const QString& type)
{
    // A code counts as a duplicate only with the same type, and without regard to case: "abc1"
    // after "ABC1" is dropped silently, but the same code as previous UPC is added.
    for (const ProductCodeInput& pending : std::as_const(_pendingCodes))
        if (pending.type == type && pending.code.compare(code, Qt::CaseInsensitive) == 0)
            return;
    _pendingCodes.append({code, type});
    _codes->showPendingCodes(_pendingCodes);
}

// Handles "+" and Enter in the code field. A new product has no row to attach the code to, so the
// code is looked up and then waits as a chip. An existing product stores it at once.
void ProductFormScreen::addCodeFromDraft()
{
    const QString code = _codes->typedCode();
    if (code.isEmpty())
        return;
    const QString type = _codes->selectedType();
    if (creating()) {
        // This lookup is only an early warning. save checks the waiting codes again, since another
        // product may take one before then.
        _services.db()
            .run([code](Repositories& r) { return r.products().findProductByCodeOrBarcode(code); })
            .then(this,
                  [this, code, type](const std::optional<Product>& owner) {
                      if (owner) {
                          // The text stays in the field, so the user can correct it.
                          showCodeInUseDialog(this, CodeInUseDialogKind::TypedCode, code, *owner);
                          return;
                      }
                      addPendingCode(code, type);
                      _codes->codeField()->clear();
                      // After a scan the name is usually next, so the focus goes there and typing
                      // can go on without the mouse.
                      _name->setFocus(Qt::OtherFocusReason);
                  })
            .orElse(this, [this](const KorvelError& error) {
                SnackBar::showError(this, QStringLiteral("Error: ") + error.message());
            });
        return;
    }
    // Until the product has loaded it is not known to exist, so nothing is added and the text
    // stays.
    if (!_loaded)
        return;
    const QString productId = *_productId;
    _services.db()
        .run([code, type, productId](Repositories& r) {
            ActingPermission::require(r, QStringLiteral("edit_products"));
            // The conflict is an expected answer, so it is turned into false here. Other errors go
            // on to orElse with their own message.
            try {
                r.products().addCode(productId, code, type);
                return true;
            } catch (const ProductCodeConflict&) {
                return false;
            }
        })
        .then(this,
              [this](bool added) {
                  if (added)
                      _codes->codeField()->clear();
                  else
                      SnackBar::showError(this, QStringLiteral("Ese código ya pertenece a otro producto activo."));
              })
        .orElse(this, [this](const KorvelError& error) {
            SnackBar::showError(this, QStringLiteral("Error: ") + error.message());
        });
}

void ProductFormScreen::removeLiveCode(const ProductCode& code)
{
    // The row is deactivated, not deleted. The code is copied into the task because the chip that
    // sent it may be gone by the time the worker runs.
    _services.db()
        .run([code](Repositories& r) {
            ActingPermission::require(r, QStringLiteral("edit_products"));
            r.products().deactivateCode(code);
            return true;
        })
        .then(this, [](bool) {})
        .orElse(this, [this](const KorvelError& error) {
            SnackBar::showError(this, QStringLiteral("Error: ") + error.message());
        });
}

// Asks for a name in a small modal dialog and stores the category right away, apart from the
// product: cancelling the form later does not take it back.
void ProductFormScreen::createCategory()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("newCategoryDialog"));
    dialog.setWindowTitle(QStringLiteral("Nueva categoría"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = newLineEdit(QStringLiteral("categoryNameLineEdit"), QString(), &dialog);
    layout->addLayout(labelledColumn(QStringLiteral("Nombre"), field, &dialog));
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Crear"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Enter in the name field accepts the dialog, the same as "Crear".
    connect(field, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The field belongs to the dialog on the stack, which is still alive here although it has
    // closed. A blank name creates nothing and says nothing.
    const QString name = field->text().trimmed();
    if (name.isEmpty())
        return;
    // No right of its own is needed for a category: whoever may do what the form is for may also
    // add one.
    const QString permission = creating() ? createPermission : editPermission;
    _services.db()
        .run([name, permission](Repositories& r) {
            ActingPermission::require(r, permission);
            return r.categories().create(name);
        })
        .then(this,
              [this](const Category& category) {
                  // The new category may not be in the list yet. selectOrKeep then adds an entry
                  // under its name, and the kept id lets showCategories choose it again when the
                  // list is rebuilt.
                  _keptCategoryId = category.id;
                  selectOrKeep(_category, category.id, category.name);
              })
        .orElse(this, [this](const KorvelError& error) {
            SnackBar::showError(this, QStringLiteral("Error: ") + error.message());
        });
}

// --- Sale modes ---

void ProductFormScreen::refreshSaleModes()
{
    // A blank unit counts as the piece, the same rule the save uses. Bulk units have quick
    // presentations, the others promotions, and the heading says which.
    const QString unit = _unitText.trimmed().isEmpty() ? QStringLiteral("pieza") : _unitText.trimmed();
    _saleModeHeading->setText(isBulkUnit(unit) ? QStringLiteral("Presentaciones rápidas")
                                               : QStringLiteral("Promociones"));
    // While drafts are in use, the section needs the unit and the sale price to offer the right
    // kind of mode.
    if (_draftSaleModes)
        _draftSaleModes->setProduct(unit, ProductFormFields::readMoney(_sale->text()));
}

void ProductFormScreen::showPendingSaleModes()
{
    // Once the edited product has loaded, the live section has replaced the drafts.
    if (_draftSaleModes)
        _draftSaleModes->showDrafts(_pendingSaleModes);
}

// Swaps the draft section for one bound to the stored product. It needs the product's id, so it
// cannot happen before loading.
void ProductFormScreen::showLiveSaleModes(const Product& product)
{
    // One live section is enough: it keeps itself up to date, and the draft section it replaced is
    // already gone.
    if (_liveSaleModes)
        return;
    _liveSaleModes = new LiveSaleModesSection(_services, product, _saleModeBox);
    _saleModeBox->layout()->addWidget(_liveSaleModes);
    // Created after the form, the section would come last on Tab: it keeps the draft section's place.
    QWidget::setTabOrder(_minStock, _liveSaleModes->addButton());
    // Later: its add dialog may still be open when the product arrives.
    _draftSaleModes->hide();
    _draftSaleModes->deleteLater();
    // refreshSaleModes and showPendingSaleModes test this pointer, so it must be null before the
    // deferred deletion happens.
    _draftSaleModes = nullptr;
}

// --- Save ---

std::optional<ProductFormScreen::SaveInput> ProductFormScreen::readSaveInput() const
{
    // Takes a snapshot of the fields, so that what is checked and what is written later are the
    // same even if the user goes on typing. No name or no sale price gives nullopt, and the save
    // ends there.
    SaveInput input;
    input.name = _name->text().trimmed();
    const std::optional<qint64> sale = ProductFormFields::readMoney(_sale->text());
    if (input.name.isEmpty() || !sale)
        return std::nullopt;
    // The rounding of roundSaleField is applied again, because the save may start while the sale
    // field has not been left yet.
    input.salePriceCents = ProductFormFields::priceToStore(*sale, ProductFormFields::readMoney(_cost->text()),
                                                           _services.autoRoundingConfigController().state());
    input.specialRules = can(specialRulesPermission);
    input.familyId = selectedId(_family);
    input.draftCode = _codes->typedCode();
    input.draftType = _codes->selectedType();
    input.brand = ProductFormFields::readOptionalText(_brand->text());
    // Reads the data and not the shown text, which keeps a stored unit that is not in the list.
    input.presentationUnit = ProductFormFields::readOptionalText(_presentationUnit->currentData().toString());
    input.presentationValue = ProductFormFields::readDecimal(_presentationValue->text());
    input.categoryId = selectedId(_category);
    input.costCents = ProductFormFields::readMoney(_cost->text());
    // Without the special rules the field is hidden: an edit keeps the stored wholesale price.
    input.wholesaleCents = input.specialRules ? ProductFormFields::readMoney(_wholesale->text())
                                              : (_loaded ? _loaded->wholesalePriceCents : std::nullopt);
    // Read whether or not the user may set it; the writes use it only together with the special
    // rules right.
    input.wholesaleMinimum = ProductFormFields::readQuantity(_wholesaleMinimum->text());
    input.special1Cents = ProductFormFields::readMoney(_special1->text());
    input.special2Cents = ProductFormFields::readMoney(_special2->text());
    input.minStock = ProductFormFields::readDecimal(_minStock->text());
    return input;
}

// Checks what can be checked without the database, locks the buttons and hands over to the worker.
// Editing goes on in continueEdit, creating in continueCreate after the codes and similar names
// have been looked up.
void ProductFormScreen::save()
{
    // Enter on a field calls this directly, without the button, so the disabled button alone would
    // not stop a second save.
    if (_saving || !can(creating() ? createPermission : editPermission))
        return;
    // The field already says what is wrong; a typed price is never saved as empty behind the user's back.
    if (QLineEdit* unreadable = refusedField()) {
        unreadable->setFocus(Qt::OtherFocusReason);
        return;
    }
    const std::optional<SaveInput> input = readSaveInput();
    if (!input)
        return;
    // Checked before anything is looked up or stored, so the refusal leaves nothing behind.
    if (_medicineMode && _itemType != physicalItem) {
        SnackBar::showError(this, QStringLiteral("Sólo un producto físico puede registrarse como medicamento."));
        return;
    }
    // From here on each way out has to pass through finishSave or failSave; otherwise the form
    // stays locked with "Guardando..." on the button.
    _saving = true;
    _save->setText(QStringLiteral("Guardando..."));
    _save->setEnabled(false);
    _cancel->setEnabled(false);
    if (!creating()) {
        continueEdit(*input);
        return;
    }
    // Copies for the worker, which must not read widgets or members of the form.
    QList<ProductCodeInput> pending = _pendingCodes;
    const ProductSimilarityParts proposal {.name = input->name,
                                           .brand = input->brand,
                                           .presentationValue = input->presentationValue,
                                           .presentationUnit = input->presentationUnit};
    _services.db()
        .run([pending, draft = input->draftCode, proposal](Repositories& r) {
            CreateCheck check;
            // The code in the entry field is looked up first and reported apart from the chips,
            // because continueCreate treats it differently. If it is taken, the rest of the check
            // is skipped.
            if (!draft.isEmpty()) {
                check.draftOwner = r.products().findProductByCodeOrBarcode(draft);
                if (check.draftOwner)
                    return check;
            }
            QStringList codes;
            for (const ProductCodeInput& code : pending)
                codes.append(code.code.trimmed());
            if (!draft.isEmpty())
                codes.append(draft);
            for (const QString& code : std::as_const(codes)) {
                // A pending code that was only blanks is empty after trimming and names no
                // product.
                if (code.isEmpty())
                    continue;
                if (std::optional<Product> owner = r.products().findProductByCodeOrBarcode(code)) {
                    // One conflict is enough to stop the save, so the first one found is returned
                    // and the others come up on the next try.
                    check.storedCodeOwner = std::make_pair(code, *owner);
                    return check;
                }
            }
            // Reached only with codes that are free, as the search by name, brand and presentation
            // makes sense only then.
            check.similar = r.products().findSimilarProducts(proposal);
            return check;
        })
        .then(this, [this, input = *input](const CreateCheck& check) { continueCreate(input, check); })
        .orElse(this, [this](const KorvelError& error) { failSave(error.message()); });
}

// Goes through the findings in order of weight: a taken entry code, a taken chip, then similar
// products. Each can end the save; if none does, the product is written. It runs on the form's
// side and may wait in dialogs, during which _saving keeps a second save out.
void ProductFormScreen::continueCreate(const SaveInput& input, const CreateCheck& check)
{
    if (check.draftOwner) {
        // The user sees two messages in a row, first that the typed code is taken and then that
        // the product cannot be saved with it. The code stays in the field.
        showCodeInUseDialog(this, CodeInUseDialogKind::TypedCode, input.draftCode, *check.draftOwner);
        showCodeInUseDialog(this, CodeInUseDialogKind::CodeToStore, input.draftCode, *check.draftOwner);
        finishSave();
        return;
    }
    // The code in the field is known to be free, so it becomes a chip and is stored with the
    // others. This comes before the next check on purpose: if the save stops there, the code is
    // not lost, and the next save does not add it twice.
    if (!input.draftCode.isEmpty()) {
        addPendingCode(input.draftCode, input.draftType);
        _codes->codeField()->clear();
    }
    if (check.storedCodeOwner) {
        showCodeInUseDialog(this, CodeInUseDialogKind::CodeToStore, check.storedCodeOwner->first,
                            check.storedCodeOwner->second);
        finishSave();
        return;
    }
    // Products for which the user turned down the similar ones are marked "pending_review"; the
    // rest are "confirmed".
    QString reviewStatus = QStringLiteral("confirmed");
    if (!check.similar.empty()) {
        const SimilarProductDecision decision = showSimilarProductDialog(this, check.similar);
        switch (decision.choice) {
        case SimilarProductDecision::Choice::Cancel:
            finishSave();
            return;
        case SimilarProductDecision::Choice::UseExisting:
            // No finishSave here: useExistingProduct starts another task, and its callbacks unlock
            // the form.
            useExistingProduct(*decision.product, input.specialRules);
            return;
        case SimilarProductDecision::Choice::CreateNew:
            reviewStatus = QStringLiteral("pending_review");
            break;
        }
    }
    writeNewProduct(input, reviewStatus);
}

// Gathers the new product on the form's side, then stores it with its sale modes, wholesale rule
// and medicine entry in one transaction. It is called after continueCreate has moved the typed
// code into _pendingCodes, so that list is complete.
void ProductFormScreen::writeNewProduct(const SaveInput& input, const QString& reviewStatus)
{
    NewProduct product;
    product.codes = _pendingCodes;
    product.name = input.name;
    product.salePriceCents = input.salePriceCents;
    // A blank unit is stored as "pieza", as refreshSaleModes assumes when it shows the sale modes.
    product.unit = _unitText.trimmed().isEmpty() ? QStringLiteral("pieza") : _unitText.trimmed();
    product.shortName = _shortName;
    product.brand = input.brand;
    product.categoryId = input.categoryId;
    product.familyId = _medicineMode ? std::nullopt : input.familyId;
    product.costPriceCents = input.costCents;
    product.wholesalePriceCents = input.wholesaleCents;
    product.specialPrice1Cents = input.special1Cents;
    product.specialPrice2Cents = input.special2Cents;
    // The default rate read by loadDefaults; the form has no field for it.
    product.taxRateBps = _taxRateBps;
    product.itemType = _itemType;
    product.minStockQuantity = input.minStock;
    product.presentationValue = input.presentationValue;
    product.presentationUnit = input.presentationUnit;
    product.imagePath = _imagePath;
    product.reviewStatus = reviewStatus;
    _services.db()
        .run([product, input, saleModes = _pendingSaleModes, medicine = _medicineMode](Repositories& r) mutable {
            // Checked again here because the lookups and dialogs may have taken a while, and the
            // user or the rights may have changed since save tested them.
            ActingPermission::require(r, QStringLiteral("create_products"));
            // Drafts typed while the product was sold in bulk may sell a fraction of the piece it is now.
            if (input.specialRules)
                for (const DraftSaleMode& mode : saleModes)
                    if (!SaleModeUnitRule::fitted(product.unit, mode.modeType,
                                                  {mode.presetQuantity, mode.allowedIncrement}))
                        throw UnitChangeRefusal(SaleModeUnitRule::unitChangeMessage(
                            SaleModeUnitRule::modeName(mode.label, mode.modeType)));
            // The mode is read from the stored family and not from the form's list, which may be
            // out of date. If the family is not found, the product's own default mode stays.
            if (product.familyId)
                if (const std::optional<Family> family = r.families().getById(*product.familyId))
                    product.inventoryMode = family->inventoryMode;
            // All or nothing: a failing later step must not leave a product that a second save would repeat.
            return r.database().connection().transaction([&] {
                const Product created = r.products().create(product);
                // Without the special rules, typed sale modes are left out rather than refused.
                if (input.specialRules) {
                    // The product must exist first: its sale modes and the wholesale rule refer to
                    // the id that create returns.
                    savePendingSaleModes(r, created.id, saleModes);
                    // The wholesale price is a field of the product, but the quantity from which
                    // it applies is a sale mode, so the two are brought in line here.
                    r.products().replaceWholesaleThresholdRule(created.id, input.wholesaleMinimum,
                                                               input.wholesaleCents);
                }
                // Comes last in the transaction: if the registration throws, the product and its
                // codes are rolled back with it.
                if (medicine)
                    r.medicines().registerMedicine(created);
                return created;
            });
        })
        .then(this,
              [this](const Product&) {
                  // Unlocks first, so that a form kept open for the next product has working
                  // buttons.
                  finishSave();
                  // An embedded form stays and is made ready for the next product, with the focus
                  // back on the code field. A page closes, and the closing itself shows that the
                  // save is done.
                  if (_embedded) {
                      clearAfterCreate();
                      SnackBar::show(this, QStringLiteral("Producto guardado."));
                      focusStart();
                  } else {
                      closePage();
                  }
              })
        .orElse(this, [this](const KorvelError& error) { failSaveAtUnit(error); });
}

// Gives the waiting codes and sale modes to a product that already exists instead of creating one.
// The other typed fields, such as name and prices, are not written to it.
void ProductFormScreen::useExistingProduct(const Product& existing, bool specialRules)
{
    const QList<ProductCodeInput> pending = _pendingCodes;
    // Without the special rules right the list is empty, so typed modes are left out, as with a
    // new product.
    const QList<DraftSaleMode> saleModes = specialRules ? _pendingSaleModes : QList<DraftSaleMode>();
    const QString productId = existing.id;
    _services.db()
        .run([pending, saleModes, productId, medicine = _medicineMode](Repositories& r) {
            ActingPermission::require(r, QStringLiteral("create_products"));
            // All or nothing, so a second try after a failure adds nothing twice.
            r.database().connection().transaction([&] {
                // The chosen product must be able to become a medicine before any code moves to it.
                if (medicine) {
                    // Read again, because the copy from the similarity check is older than the
                    // dialog in which the user took time to choose.
                    const std::optional<Product> current = r.products().getById(productId);
                    if (!current)
                        throw StateError(QStringLiteral("El producto elegido ya no existe."));
                    r.medicines().registerMedicine(*current);
                }
                for (const ProductCodeInput& code : pending) {
                    // Caught for each code, so one that is taken does not undo the others. Errors
                    // of another kind leave the transaction and roll it back.
                    try {
                        r.products().addCode(productId, code.code, code.type);
                    } catch (const ProductCodeConflict&) {
                        // A code active on yet another product stays where it is.
                    }
                }
                savePendingSaleModes(r, productId, saleModes);
            });
            return true;
        })
        .then(this,
              [this, productId](bool) {
                  // Must come before the page is opened, which may close this form or clear it for
                  // the next product.
                  finishSave();
                  // A page is replaced by the product's page. An embedded form stays and the
                  // product's page opens on top.
                  openProductPage(productId, !_embedded);
              })
        .orElse(this, [this](const KorvelError& error) { failSave(error.message()); });
}

// First step of saving an edit: it settles the code left in the entry field, then writeEdit stores
// the fields.
void ProductFormScreen::continueEdit(const SaveInput& input)
{
    // Without a loaded product the fields hold nothing that should be written, so the save ends
    // and the form is unlocked.
    if (!_loaded) {
        finishSave();
        return;
    }
    const QString productId = *_productId;
    _services.db()
        .run([productId, draft = input.draftCode, type = input.draftType](Repositories& r) {
            // The code still typed joins the product first; a code of another product stops the save.
            std::optional<Product> owner;
            // Kept apart from the owner, because a conflict can come without a product being
            // found. The save stops either way, but the dialog needs a product to name.
            bool conflict = false;
            if (!draft.isEmpty()) {
                // Asked here only when there is a code to write; writeEdit asks again for the
                // fields.
                ActingPermission::require(r, QStringLiteral("edit_products"));
                try {
                    r.products().addCode(productId, draft, type);
                } catch (const ProductCodeConflict&) {
                    conflict = true;
                    owner = r.products().findProductByCodeOrBarcode(draft, productId);
                }
            }
            return std::make_pair(conflict, owner);
        })
        .then(this,
              [this, input](const std::pair<bool, std::optional<Product>>& result) {
                  if (!result.first) {
                      // The code is stored by now. Left in the field, it would be sent again with
                      // the next save.
                      _codes->codeField()->clear();
                      writeEdit(input);
                      return;
                  }
                  SnackBar::showError(this, QStringLiteral("Ese código ya pertenece a otro producto activo."));
                  if (result.second)
                      showCodeInUseDialog(this, CodeInUseDialogKind::CodeToStore, input.draftCode, *result.second);
                  finishSave();
              })
        .orElse(this, [this](const KorvelError& error) { failSave(error.message()); });
}

// Second step of saving an edit: writes the fields, the wholesale rule and the active state in one
// transaction, then reports prices that the family kept.
void ProductFormScreen::writeEdit(const SaveInput& input)
{
    // A copy of the product as it was loaded: the update starts from it, and it supplies the
    // values that the form does not offer.
    const Product current = *_loaded;
    // Means that the state has changed, not that it is on. For an inactive product with the box
    // ticked both this and active are true; with an untouched box this is false and setActive is
    // not called.
    const bool activate = _active->isChecked() != current.active;
    const bool active = _active->isChecked();
    const QString unit = _unitText.trimmed().isEmpty() ? QStringLiteral("pieza") : _unitText.trimmed();
    // Fields of modules that are off keep what is stored: their inputs hold the loaded values.
    _services.db()
        .run([current, input, unit, activate, active, shortName = _shortName, imagePath = _imagePath,
              itemType = _itemType](Repositories& r) {
            ActingPermission::require(r, QStringLiteral("edit_products"));
            // Without a family, or with one that no longer exists, the product goes back to its
            // individual inventory.
            QString inventoryMode = QStringLiteral("individual");
            if (input.familyId)
                if (const std::optional<Family> family = r.families().getById(*input.familyId))
                    inventoryMode = family->inventoryMode;
            return r.database().connection().transaction([&] {
                // The variant and the tax rate come from the loaded product because the form has
                // no input for them; leaving them out would not carry the stored values over.
                r.products().update(current,
                                    ProductEdit {.name = input.name,
                                                 .shortName = shortName,
                                                 .brand = input.brand,
                                                 .itemType = itemType,
                                                 .variant = current.variant,
                                                 .presentationValue = input.presentationValue,
                                                 .presentationUnit = input.presentationUnit,
                                                 .categoryId = input.categoryId,
                                                 .familyId = input.familyId,
                                                 .salePriceCents = input.salePriceCents,
                                                 .costPriceCents = input.costCents,
                                                 .wholesalePriceCents = input.wholesaleCents,
                                                 .specialPrice1Cents = input.special1Cents,
                                                 .specialPrice2Cents = input.special2Cents,
                                                 .taxRateBps = current.taxRateBps,
                                                 .unit = unit,
                                                 .imagePath = imagePath,
                                                 .inventoryMode = inventoryMode,
                                                 .minStockQuantity = input.minStock});
                // Without the right the stored rule is left untouched. Calling this with the
                // hidden fields could replace it.
                if (input.specialRules)
                    r.products().replaceWholesaleThresholdRule(current.id, input.wholesaleMinimum,
                                                               input.wholesaleCents);
                if (activate)
                    r.products().setActive(current, active, QStringLiteral("Activado manualmente desde el formulario"));
                // Read back inside the transaction, because the update may store a family's price
                // in place of the typed one. The difference is what keptByFamilyNote reports.
                const Product stored = r.products().getById(current.id).value_or(current);
                return keptByFamilyNote(r, stored, input.salePriceCents, input.costCents);
            });
        })
        .then(this,
              [this](const QString& kept) {
                  // The order matters: the message is shown while this page is still there to
                  // carry it, then the page closes.
                  finishSave();
                  // The page closes: a price the family keeps is said, or the save would look like it took it.
                  if (!kept.isEmpty())
                      SnackBar::show(this, QStringLiteral("Producto guardado. ") + kept);
                  closePage();
              })
        .orElse(this, [this](const KorvelError& error) { failSaveAtUnit(error); });
}

// The one place that undoes the lock set in save, reached after success, refusal and failure
// alike.
void ProductFormScreen::finishSave()
{
    _saving = false;
    _save->setText(saveLabel());
    _save->setEnabled(true);
    _cancel->setEnabled(true);
}

// For errors that belong to no single field. The form keeps its text, so the user can try again.
void ProductFormScreen::failSave(const QString& message)
{
    finishSave();
    SnackBar::showError(this, QStringLiteral("Error: ") + message);
}

// A refused change of unit is shown at the unit field, where it can be mended, and the field is
// scrolled into view since the save button is further down. Other errors go to failSave.
void ProductFormScreen::failSaveAtUnit(const KorvelError& error)
{
    if (!dynamic_cast<const UnitChangeRefusal*>(&error)) {
        failSave(error.message());
        return;
    }
    finishSave();
    _unitError->setMessage(error.message());
    _unit->setFocus(Qt::OtherFocusReason);
    scrollIntoSight(_scroll, _unit, _unitError);
}

// Returns the form to a blank new product, after a save in an embedded form or a cancel. The
// default tax rate is not reset, as it applies to the next product too.
void ProductFormScreen::clearAfterCreate()
{
    // The flag keeps clearing the cost from being taken for an edit that suggests a price.
    _changeByForm = true;
    for (QLineEdit* field : {_name, _brand, _presentationValue, _sale, _cost, _special1, _special2, _wholesale,
                             _wholesaleMinimum, _minStock, _codes->codeField()})
        field->clear();
    _changeByForm = false;
    _shortName.reset();
    _imagePath.reset();
    _presentationUnit->setCurrentIndex(0);
    // The lists are emptied before they are drawn, so no chip is left that points to a removed
    // entry.
    _pendingCodes.clear();
    _codes->showPendingCodes(_pendingCodes);
    _pendingSaleModes.clear();
    showPendingSaleModes();
    _codes->resetType();
    _category->setCurrentIndex(0);
    _family->setCurrentIndex(0);
    // Set together with the box: unticking it writes the same value, but emits nothing if it was
    // not ticked.
    _itemType = QStringLiteral("physical");
    _noInventory->setChecked(false);
    _unitText = QStringLiteral("pieza");
    _saleTyped = false;
    _unitError->setMessage(QString());
    // Both calls read what was reset above, the unit text and the fields, so they come last.
    showUnitSelection();
    refreshComputedLines();
}

// Pops only if this page is on top. If another page has been opened over it while a save was
// running, pop would take that one away instead.
void ProductFormScreen::closePage()
{
    if (_embedded)
        return;
    if (RootNavigator* navigator = RootNavigator::of(this); navigator && navigator->top() == this)
        navigator->pop();
}

void ProductFormScreen::openProductPage(const QString& productId, bool replaceThis)
{
    // Fetched before closePage, since a page that has been closed may no longer find its
    // navigator. Without a navigator nothing is opened and the fields are left as they are.
    RootNavigator* navigator = RootNavigator::of(this);
    if (!navigator)
        return;
    // An embedded form cannot be replaced, so it is cleared instead: its codes now belong to the
    // chosen product and must not be saved again with the next one.
    if (replaceThis)
        closePage();
    else
        clearAfterCreate();
    // The new page gets the product's id, so it opens for editing.
    navigator->push(new ProductFormScreen(_services, productId, false));
}

} // namespace korvel
