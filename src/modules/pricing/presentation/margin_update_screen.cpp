/*
 * Recalculates sale prices in bulk from a margin rule, in two steps: compute a preview, then apply
 * it. The inputs are read into a rule, computePreview() splits the products of the scope by
 * whether they have a cost, and apply() writes the prices using the rule and method kept with that
 * preview, not the current inputs. A changed input goes through dropPreview(), which discards the
 * preview and outdates an answer still on its way. refresh() derives visibility, texts and
 * availability from the state. The cost fill runs in chunks beside this and ends by computing a
 * new preview.
 */
#include "modules/pricing/presentation/margin_update_screen.h"

#include "core/utils/counted_text.h"
#include "modules/pricing/presentation/margin_preview_section.h"
#include "modules/pricing/presentation/pricing_method_segments.h"
#include "modules/pricing/presentation/setting_save.h"
#include "modules/products/application/acting_permission.h"
#include "repositories/category_repository.h"
#include "repositories/family_repository.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/role_labels.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/segmented_choice.h"
#include "shared/widgets/snack_bar.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Both permissions are required inside the database work of the cost fill and of the apply, next
// to the writes they guard. Computing a preview asks for neither.
const QString rulesPermission = QStringLiteral("special_rules");
const QString pricesPermission = QStringLiteral("change_prices");
/** Products written per database call of the cost fill; the progress moves after each call. */
constexpr std::size_t FillChunk = 25;

QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    return label;
}

QLineEdit* decimalField(const QString& name, const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(name);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

/** A labelled field with an optional help line, prefix and suffix. */
QWidget* fieldBox(QLabel* label, QLineEdit* field, const QString& help, const QString& prefix, const QString& suffix)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    label->setBuddy(field);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    if (!prefix.isEmpty())
        row->addWidget(new QLabel(prefix));
    row->addWidget(field, 1);
    if (!suffix.isEmpty())
        row->addWidget(new QLabel(suffix));
    layout->addLayout(row);
    if (!help.isEmpty()) {
        QLabel* helpLabel = mutedLabel(help);
        helpLabel->setStyleSheet(QStringLiteral("font-size: 11px;"));
        layout->addWidget(helpLabel);
    }
    return box;
}

// With no current item, currentData() is an invalid QVariant, which becomes an empty optional
// here; callers read that as "nothing chosen yet".
std::optional<QString> chosenId(const QComboBox* box)
{
    const QVariant id = box->currentData();
    return id.isValid() ? std::optional(id.toString()) : std::nullopt;
}

/** Refills @p box with @p rows (id and name), keeping the chosen id when it is still listed. */
template <typename Row> void fillChoices(QComboBox* box, const std::vector<Row>& rows)
{
    // Read before clear(), which loses the current item.
    const std::optional<QString> chosen = chosenId(box);
    box->clear();
    for (const Row& row : rows)
        box->addItem(row.name, row.id);
    // Set in either case, since adding items to an empty combo box can select the first by itself.
    // findData() gives -1 for an id that is gone, so a deleted category leaves nothing chosen
    // rather than its neighbour.
    box->setCurrentIndex(chosen ? box->findData(*chosen) : -1);
    // The boxes start disabled; being enabled tells refresh() that a list has arrived and the box
    // may be shown.
    box->setEnabled(true);
}

} // namespace

// Builds the page first, then loads the stored settings, then connects the signals, and last
// brings the visible state in line. The texts given to the fields here are starting values that
// fillFromSettings() may replace.
MarginUpdateScreen::MarginUpdateScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _scopes(new QButtonGroup(this))
    , _categoryScope(new QRadioButton(QStringLiteral("Una categoría (ej. Refrescos, Lácteos)")))
    , _familyScope(new QRadioButton(QStringLiteral("Una familia de productos")))
    , _category(new QComboBox)
    , _family(new QComboBox)
    , _methodChoice(new PricingMethodSegments(PricingMethodSegments::updateGrossMarginHelp()))
    , _strategyChoice(
          new SegmentedChoice({QStringLiteral("Porcentaje único"), QStringLiteral("Reglas por rango de costo")}, 0,
                              QStringLiteral("strategyChoice")))
    , _uniformBox(new QWidget)
    , _tieredBox(new QFrame)
    , _uniform(decimalField(QStringLiteral("uniformMarginLineEdit"), QStringLiteral("30")))
    , _threshold(decimalField(QStringLiteral("thresholdLineEdit"), QStringLiteral("50")))
    , _below(decimalField(QStringLiteral("belowMarginLineEdit"), QStringLiteral("30")))
    , _above(decimalField(QStringLiteral("aboveMarginLineEdit"), QStringLiteral("20")))
    , _belowLabel(new QLabel)
    , _aboveLabel(new QLabel)
    , _error(new QLabel)
    , _previewButton(new BusyButton(QStringLiteral("Ver vista previa")))
    , _section(new MarginPreviewSection)
    , _applyButton(new BusyButton(QString()))
{
    setObjectName(QStringLiteral("marginUpdateScreen"));
    setProperty("korvelPage", true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Actualización de precios"));
    title->setObjectName(QStringLiteral("marginUpdateTitle"));
    title->setProperty("role", QStringLiteral("heading"));
    column->addWidget(title);
    column->addWidget(
        mutedLabel(QStringLiteral("Aplica un margen de ganancia sobre el costo para recalcular el precio de "
                                  "venta. Siempre puedes revisar la vista previa antes de confirmar.")));
    column->addWidget(buildScope());
    column->addWidget(buildMethod());
    column->addWidget(buildStrategy());
    _error->setObjectName(QStringLiteral("marginErrorLabel"));
    _error->setProperty("role", QStringLiteral("error"));
    _error->setStyleSheet(QStringLiteral("font-weight: 700;"));
    _error->setWordWrap(true);
    column->addWidget(_error);
    _previewButton->setObjectName(QStringLiteral("previewButton"));
    column->addWidget(_previewButton);
    column->addWidget(_section);
    _applyButton->setObjectName(QStringLiteral("applyMarginButton"));
    column->addWidget(_applyButton);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingPage(content));

    // Runs before the connections below, so filling the fields does not count as a change of the
    // inputs.
    fillFromSettings();
    connect(_previewButton, &QPushButton::clicked, this, &MarginUpdateScreen::computePreview);
    connect(_applyButton, &QPushButton::clicked, this, &MarginUpdateScreen::apply);
    connect(_section, &MarginPreviewSection::fillRequested, this, &MarginUpdateScreen::fillMissingCosts);
    for (QLineEdit* field : {_uniform, _threshold, _below, _above})
        connect(field, &QLineEdit::textChanged, this, &MarginUpdateScreen::inputsChanged);
    // Moving from one radio button to another toggles both, one off and one on. Reacting only to
    // the one switched on drops the preview once per change.
    connect(_scopes, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            inputsChanged();
    });
    // activated reports the user's picks only, so refilling the box from the database does not by
    // itself drop a preview.
    connect(_category, &QComboBox::activated, this, &MarginUpdateScreen::inputsChanged);
    connect(_family, &QComboBox::activated, this, &MarginUpdateScreen::inputsChanged);
    // From the first pick here on, the screen keeps its own method and no longer follows the
    // setting; the setting itself is not written.
    connect(_methodChoice, &PricingMethodSegments::chosen, this, [this](PricingMethod chosen) {
        _ownMethod = chosen;
        inputsChanged();
    });
    connect(_strategyChoice, &SegmentedChoice::chosen, this, &MarginUpdateScreen::inputsChanged);
    connect(&services.pricingMethodController(), &SettingsController::changed, this, &MarginUpdateScreen::refresh);
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &MarginUpdateScreen::refreshScopeAccess);
    // The query runs again when the watched tables change, and the box is refilled each time.
    // refresh() follows because the choice may have gone with its row, and then the preview button
    // must become unavailable.
    services.db().watch<std::vector<Category>>(
        CategoryRepository::tables(), this, [](Repositories& r) { return r.categories().getAll(); },
        [this](const std::vector<Category>& categories) {
            fillChoices(_category, categories);
            refresh();
        },
        [](const KorvelError&) {});
    services.db().watch<std::vector<Family>>(
        FamilyRepository::tables(), this, [](Repositories& r) { return r.families().getAll(); },
        [this](const std::vector<Family>& families) {
            fillChoices(_family, families);
            refresh();
        },
        [](const KorvelError&) {});
    setFocusProxy(_uniform);
    // Sets the scope buttons by the active modules; dropPreview() after it leaves the screen with
    // no preview, so the section and the apply button start hidden.
    refreshScopeAccess();
    dropPreview();
}

QWidget* MarginUpdateScreen::buildScope()
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading(QStringLiteral("Alcance")));
    auto* all = new QRadioButton(QStringLiteral("Todos los productos"));
    all->setObjectName(QStringLiteral("allScopeRadio"));
    // Checked from the start: the group is exclusive, so one button stays checked and scope() has
    // an id to read.
    all->setChecked(true);
    _categoryScope->setObjectName(QStringLiteral("categoryScopeRadio"));
    _familyScope->setObjectName(QStringLiteral("familyScopeRadio"));
    // The button ids are the Scope values themselves, which lets scope() cast checkedId() straight
    // back.
    _scopes->addButton(all, int(Scope::All));
    _scopes->addButton(_categoryScope, int(Scope::Category));
    _scopes->addButton(_familyScope, int(Scope::Family));
    _category->setObjectName(QStringLiteral("scopeCategoryComboBox"));
    _category->setPlaceholderText(QStringLiteral("Categoría"));
    // Disabled until fillChoices() has the first list from the database.
    _category->setEnabled(false);
    _family->setObjectName(QStringLiteral("scopeFamilyComboBox"));
    _family->setPlaceholderText(QStringLiteral("Familia"));
    _family->setEnabled(false);
    layout->addWidget(all);
    layout->addWidget(_categoryScope);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->setContentsMargins(28, 0, 0, 0);
    categoryRow->addWidget(_category, 1);
    layout->addLayout(categoryRow);
    layout->addWidget(_familyScope);
    auto* familyRow = new QHBoxLayout;
    familyRow->setContentsMargins(28, 0, 0, 0);
    familyRow->addWidget(_family, 1);
    layout->addLayout(familyRow);
    return box;
}

QWidget* MarginUpdateScreen::buildMethod()
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading(QStringLiteral("Método de cálculo")));
    layout->addWidget(_methodChoice);
    return box;
}

// Both boxes, the single percent and the tiered rule, are built once and stay in the layout;
// refresh() shows the one that fits the strategy. A hidden box keeps its texts, so switching back
// and forth loses no typing.
QWidget* MarginUpdateScreen::buildStrategy()
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading(QStringLiteral("Estrategia de porcentaje")));
    layout->addWidget(_strategyChoice);

    auto* uniformLayout = new QVBoxLayout(_uniformBox);
    uniformLayout->setContentsMargins(0, 0, 0, 0);
    uniformLayout->addWidget(fieldBox(new QLabel(QStringLiteral("Ganancia uniforme")), _uniform,
                                      QStringLiteral("30% es un punto de partida común; tú decides."), {},
                                      QStringLiteral("%")));
    layout->addWidget(_uniformBox);

    // The member is held as a plain widget, but the constructor makes it a QFrame, which is what
    // the static_cast relies on. Changing the type there means changing this line too.
    static_cast<QFrame*>(_tieredBox)->setFrameShape(QFrame::StyledPanel);
    auto* tieredLayout = new QVBoxLayout(_tieredBox);
    auto* info = new QHBoxLayout;
    info->addWidget(new QLabel(QStringLiteral("ⓘ")), 0, Qt::AlignTop);
    info->addWidget(mutedLabel(QStringLiteral("Aplica porcentajes diferenciados según el costo del producto. Útil para "
                                              "mantener precios competitivos en artículos de mayor valor.")),
                    1);
    tieredLayout->addLayout(info);
    tieredLayout->addWidget(fieldBox(new QLabel(QStringLiteral("Costo límite / Umbral (Tope)")), _threshold,
                                     QStringLiteral("Límite para separar productos económicos de costo mayor."),
                                     QStringLiteral("$ "), {}));
    auto* margins = new QHBoxLayout;
    // The two margin labels are still empty here; refresh() writes the threshold into them.
    margins->addWidget(fieldBox(_belowLabel, _below, {}, {}, QStringLiteral("%")));
    margins->addWidget(fieldBox(_aboveLabel, _above, {}, {}, QStringLiteral("%")));
    tieredLayout->addLayout(margins);
    layout->addWidget(_tieredBox);
    return box;
}

// Takes the stored rules over into the fields once, at construction. Later changes of these
// settings elsewhere do not touch what the user is typing.
void MarginUpdateScreen::fillFromSettings()
{
    const SteppedMarginConfig& tiered = _services.steppedMarginConfigController().state();
    _strategyChoice->setCurrent(tiered.enabled ? int(MarginStrategy::Tiered) : int(MarginStrategy::Uniform));
    _threshold->setText(marginFieldText(tiered.thresholdAmount));
    _below->setText(marginFieldText(tiered.marginBelowPercent));
    _above->setText(marginFieldText(tiered.marginAbovePercent));
    // The tiered settings replace their fields without a condition, while a single margin may not
    // be stored at all; then the starting "30" stays.
    if (const std::optional<double>& margin = _services.pricingSettingsController().state())
        _uniform->setText(marginFieldText(*margin));
}

// The user's pick on this screen goes before the stored setting. With no pick, each call reads the
// setting anew, so a change elsewhere shows at the next refresh().
PricingMethod MarginUpdateScreen::method() const
{
    return _ownMethod.value_or(_services.pricingMethodController().state());
}

MarginUpdateScreen::Scope MarginUpdateScreen::scope() const
{
    return static_cast<Scope>(_scopes->checkedId());
}

// Any choice other than the tiered one counts as the single percent, so a strategy is returned in
// each case.
MarginStrategy MarginUpdateScreen::strategy() const
{
    return _strategyChoice->current() == int(MarginStrategy::Tiered) ? MarginStrategy::Tiered : MarginStrategy::Uniform;
}

MarginRuleFields MarginUpdateScreen::fields() const
{
    return {_uniform->text(), _threshold->text(), _below->text(), _above->text()};
}

// Read from the field texts at each call and empty when they do not make a rule. The preview keeps
// its own copy, so later typing cannot alter a rule already previewed.
std::optional<MarginRule> MarginUpdateScreen::rule() const
{
    return MarginRule::read(strategy(), method(), fields());
}

// Follows the module for scoped updates. When it is switched off while a category is chosen, the
// screen falls back to all products, and a preview of that category goes with it.
void MarginUpdateScreen::refreshScopeAccess()
{
    const bool scoped = _services.businessProfile().moduleActive(ModuleKey::scopedPriceUpdates);
    _categoryScope->setEnabled(scoped);
    _familyScope->setEnabled(scoped);
    if (!scoped && scope() != Scope::All)
        _scopes->button(int(Scope::All))->setChecked(true); // drops the preview through idToggled
    refresh();
}

void MarginUpdateScreen::inputsChanged()
{
    dropPreview();
}

// Each drop raises the generation. A preview started at generation 5 compares its number on
// arrival; if a field changed meanwhile the counter reads 6 and the answer is thrown away. Preview
// and rule are cleared together, since apply() needs both.
void MarginUpdateScreen::dropPreview()
{
    ++_generation;
    _preview.reset();
    _previewRule.reset();
    refresh();
}

// Recomputes what is shown from the fields, the settings and the preview, and leaves the preview
// and its generation alone. It can therefore be called after any change, also in the middle of a
// fill.
void MarginUpdateScreen::refresh()
{
    _methodChoice->setMethod(method());
    const bool tiered = strategy() == MarginStrategy::Tiered;
    _uniformBox->setVisible(!tiered);
    _tieredBox->setVisible(tiered);
    // The labels follow the typing: " 50 " in the threshold field gives "Costo < $50" and "Costo ≥
    // $50", so a cost equal to the threshold is announced in the upper group.
    const QString limit = _threshold->text().trimmed();
    _belowLabel->setText(QStringLiteral("Costo < $") + limit);
    _aboveLabel->setText(QStringLiteral("Costo ≥ $") + limit);
    // A box appears only when its scope is chosen and its list has arrived.
    _category->setVisible(scope() == Scope::Category && _category->isEnabled());
    _family->setVisible(scope() == Scope::Family && _family->isEnabled());
    const QString error = MarginRule::error(strategy(), method(), fields());
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    // Each half passes when its scope is not the current one, so all products need no choice,
    // while a category scope without a chosen category holds the preview back.
    const bool scopeChosen
        = (scope() != Scope::Category || chosenId(_category)) && (scope() != Scope::Family || chosenId(_family));
    _previewButton->setAvailable(error.isEmpty() && scopeChosen);
    _section->setVisible(_preview.has_value());
    _applyButton->setVisible(_preview.has_value());
    // A preview in which no product has a cost gives 0: the apply button is visible but not
    // available, and only the cost fill can go on.
    const int count = _preview ? int(_preview->withCost.size()) : 0;
    _applyButton->setIdleText(QStringLiteral("Aplicar a ")
                              + CountedText::of(count, QStringLiteral("producto"), QStringLiteral("productos")));
    _applyButton->setAvailable(count > 0 && !_filling);
    // Outside a fill it passes zeros, which brings the fill button back; during one it repeats the
    // current position, so a refresh does not reset the bar.
    _section->setFillState(_filling, _filling ? _fillPosition : 0, _filling ? int(_fillRows.size()) : 0);
}

// Saves the tiered rule if there is one to store, then asks the database for the products in scope
// and keeps the result with the rule and method it was computed under.
void MarginUpdateScreen::computePreview()
{
    const std::optional<MarginRule> current = rule();
    // finishFill() calls this too, without a click, so the state of the button is checked here and
    // not left to the button. A second run does not start while one is under way.
    if (!current || !_previewButton->isAvailable() || _previewButton->isBusy())
        return;
    // The strategy of the last preview becomes the stored default of the tiered rule; a refusal of the
    // store is shown, and the preview goes on.
    if (const std::optional<SteppedMarginConfig> stored = MarginRule::tieredRuleToStore(strategy(), method(), fields()))
        trySaveSetting(this, [&] { _services.steppedMarginConfigController().setConfig(*stored); });
    // Comes before the generation is copied, as it raises the number itself; in the other order
    // this preview would reject its own answer.
    dropPreview();
    const quint64 generation = _generation;
    // At most one of the two ids is set; for all products both stay empty.
    const std::optional<QString> categoryId = scope() == Scope::Category ? chosenId(_category) : std::nullopt;
    const std::optional<QString> familyId = scope() == Scope::Family ? chosenId(_family) : std::nullopt;
    const PricingMethod computedWith = method();
    runBusy(_previewButton, QStringLiteral("Calculando..."),
            _services.db().run([categoryId, familyId](Repositories& r) {
                // Read together, so the preview shows the family prices the apply keeps.
                return MarginPreview::split(r.products().getMatching(categoryId, familyId),
                                            r.products().familySalePrices());
            }),
            [this, generation, current, computedWith](const MarginPreview& preview) {
                if (generation != _generation)
                    return; // an input changed meanwhile: this answer belongs to other inputs
                // Rule and method are stored beside the rows so that a later write uses the values
                // the shown prices came from. They have to be in place before showPreview(), which
                // reads them.
                _preview = preview;
                _previewRule = current;
                _previewMethod = computedWith;
                showPreview(*_preview);
            });
}

// Needs _previewRule to be set. The section is filled first and refresh() then makes it and the
// apply button visible.
void MarginUpdateScreen::showPreview(const MarginPreview& preview)
{
    _section->showPreview(preview, *_previewRule, _previewMethod, _services.autoRoundingConfigController().state());
    refresh();
}

// Starts the cost fill for the products of the preview without a cost. It does not start beside a
// running fill or apply, as each of them writes product prices.
void MarginUpdateScreen::fillMissingCosts()
{
    if (_filling || _applyButton->isBusy() || !_preview || _preview->withoutCost.empty() || !_previewRule)
        return;
    _fillRows = _preview->withoutCost;
    _filled = 0;
    _fillPosition = 0;
    // Raised before the first chunk goes out: the guard above, apply() and refresh() all go by
    // this flag.
    _filling = true;
    _section->setFillState(true, 0, int(_fillRows.size()));
    _applyButton->setAvailable(false);
    fillFrom(0);
}

// Writes one chunk and calls itself for the next from the answer, so chunks run one after another
// and the progress can be drawn between them. 60 rows go as 0 to 25, 25 to 50 and 50 to 60; the
// call with 60 then ends the fill.
void MarginUpdateScreen::fillFrom(std::size_t next)
{
    if (next >= _fillRows.size()) {
        finishFill(std::nullopt);
        return;
    }
    // The last chunk is cut to the rows that are left; end is one past its last row and the start
    // of the next.
    const std::size_t end = std::min(next + FillChunk, _fillRows.size());
    std::vector<std::pair<Product, qint64>> costs;
    for (std::size_t index = next; index < end; ++index)
        costs.emplace_back(_fillRows[index],
                           MarginPreview::costToAssign(_fillRows[index], *_previewRule, _previewMethod));
    _services.db()
        .run([costs](Repositories& r) {
            // Checked in each chunk and before its first write, so a failed check leaves the whole
            // chunk unwritten.
            ActingPermission::require(r, rulesPermission);
            ActingPermission::require(r, pricesPermission);
            int written = 0;
            for (const auto& [product, cost] : costs) {
                // No cost could be derived, for instance without a sale price. Such a row is
                // passed over and not counted, and the other rows get their cost with the sale
                // price handed on unchanged.
                if (cost < 1)
                    continue;
                // One product at a time: a failure keeps the costs written before it.
                r.products().updateInventoryPrices(product, product.salePriceCents, cost);
                ++written;
            }
            return written;
        })
        .then(this,
              [this, end](int written) {
                  // Two counts: _filled is the costs written, for the closing message, and
                  // _fillPosition the rows dealt with, for the bar. A chunk of 25 with 3 skipped
                  // adds 22 to the first and moves the second by 25.
                  _filled += written;
                  _fillPosition = int(end);
                  _section->setFillState(true, _fillPosition, int(_fillRows.size()));
                  fillFrom(end);
              })
        .orElse(this, [this](const KorvelError& error) { finishFill(error.message()); });
}

// Both ends of a fill come here, the last chunk done and a chunk that failed. After a failure only
// the error is shown, though earlier chunks stay written, and the new preview then shows what is
// still without a cost.
void MarginUpdateScreen::finishFill(const std::optional<QString>& error)
{
    if (error)
        SnackBar::showError(this, *error);
    else
        SnackBar::show(this,
                       QStringLiteral("Se asignó costo automático a ")
                           + CountedText::of(_filled, QStringLiteral("producto."), QStringLiteral("productos.")));
    // Lowered before computePreview(), whose refresh would otherwise still draw the fill as
    // running. The count is reset only after the message above has used it.
    _filling = false;
    _fillRows.clear();
    _filled = 0;
    // Read again: the products that got a cost now belong to the priced list.
    computePreview();
    // computePreview() returns early when the fields hold no valid rule or a preview is already
    // running; this call then takes the progress away.
    refresh();
}

// Writes new prices for the products with a cost in the preview on screen. The guard repeats what
// refresh() shows on the button, so the method holds its own conditions.
void MarginUpdateScreen::apply()
{
    if (!_preview || _preview->withCost.empty() || !_previewRule || _filling || _applyButton->isBusy())
        return;
    // Copies, since an input changed while the write runs drops the preview and empties these
    // members.
    const MarginRule applied = *_previewRule;
    const PricingMethod appliedMethod = _previewMethod;
    // Only a tiered rule is stored as a setting first; a single percent goes straight to the
    // write.
    if (applied.strategy() == MarginStrategy::Tiered
        && !trySaveSetting(this, [&] { _services.steppedMarginConfigController().setConfig(applied.steppedConfig()); }))
        return; // the rule is not stored, so no price is written either
    // The rows are those of the preview and are not queried again, so a product that came into the
    // scope since is not included.
    const std::vector<Product> rows = _preview->withCost;
    const AutoRoundingConfig rounding = _services.autoRoundingConfigController().state();
    const std::optional<QString> reason = applied.applyReason(appliedMethod);
    runBusy(_applyButton, QStringLiteral("Aplicando..."),
            _services.db().run([applied, appliedMethod, rows, reason, rounding](Repositories& r) {
                // Both checks come before the write. Unlike the fill, which goes chunk by chunk,
                // all rows are handed over in a single call, so there is no progress to show
                // beyond the busy button.
                ActingPermission::require(r, rulesPermission);
                ActingPermission::require(r, pricesPermission);
                return r.products().applyMarginToProducts(applied.resolver(), appliedMethod, rows, reason, rounding);
            }),
            [this](int written) {
                // The preview still compares against the prices from before the write, so it is
                // discarded; with it the apply button disappears, and repeating the update takes a
                // new preview.
                dropPreview();
                SnackBar::show(
                    this,
                    CountedText::choose(written, QStringLiteral("Se actualizó "), QStringLiteral("Se actualizaron "))
                        + CountedText::of(written, QStringLiteral("precio."), QStringLiteral("precios.")));
            });
    refresh();
}

} // namespace korvel
