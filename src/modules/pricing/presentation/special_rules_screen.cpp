/*
 * Builds a scrolling page of rule tiles and cards and keeps it in step with the business profile
 * and the setting controllers through refresh(). Settings go from a dialog through
 * trySaveSetting() into a controller, whose changed signal brings the new value back to the tile.
 * The two catalogue-wide writes take a longer path: a question from ask(), then a job given to the
 * database, then a snack bar with the result or the error. A flag for each of these writes lets
 * one run at a time. Saving a default margin leads on to the question about recalculating the
 * catalogue.
 */
#include "modules/pricing/presentation/special_rules_screen.h"

#include "core/catalog/decimal_text.h"
#include "core/utils/counted_text.h"
#include "korvel_register_shared/exchange_rate.h"
#include "modules/pricing/application/margin_rule.h"
#include "modules/pricing/presentation/auto_rounding_rule_card.h"
#include "modules/pricing/presentation/decimal_value_dialog.h"
#include "modules/pricing/presentation/default_tax_card.h"
#include "modules/pricing/presentation/margin_update_screen.h"
#include "modules/pricing/presentation/pricing_method_card.h"
#include "modules/pricing/presentation/produce_wholesale_rule_screen.h"
#include "modules/pricing/presentation/rule_tile.h"
#include "modules/pricing/presentation/setting_save.h"
#include "modules/pricing/presentation/stepped_margin_rule_card.h"
#include "modules/pricing/presentation/weighted_inventory_rule_card.h"
#include "modules/products/application/acting_permission.h"
#include "repositories/catalog_import_repository.h"
#include "repositories/product_repository.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/titled_message_box.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Names of the rights checked inside the database jobs: recalculating the catalogue needs both,
// importing the produce needs only the first.
const QString rulesPermission = QStringLiteral("special_rules");
const QString pricesPermission = QStringLiteral("change_prices");

// Gathers the children in one box, which becomes their parent, so that refresh() can hide or show
// the whole group with a single setVisible() and the children keep their own visibility.
QWidget* section(const QList<QWidget*>& children)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget* child : children)
        layout->addWidget(child);
    return box;
}

/** The rate in the dialog's field as a sale uses it, so that "Guardar" without a change keeps that rate. */
QString rateFieldText(double pesosPerDollar)
{
    // A stored number that ExchangeRate does not accept gives an empty field instead of a rate
    // that no sale would use.
    const std::optional<ExchangeRate> rate = ExchangeRate::fromSetting(pesosPerDollar);
    return rate ? rate->text() : QString();
}

RuleTile* tile(const QString& name, const QString& icon, const QString& colour, const QString& title,
               const QString& subtitle)
{
    auto* rule = new RuleTile(icon, colour, title, subtitle);
    rule->setObjectName(name);
    return rule;
}

// An empty margin means the fixed default is off, which is different from a margin of 0: that one
// is still shown as a percentage.
QString defaultMarginSubtitle(std::optional<double> margin)
{
    return margin ? marginPercentText(*margin) : QStringLiteral("Desactivada (se usa regla por rango o valor libre)");
}

/**
 * Asks before a write over the whole catalogue. The harmless answer @p noText comes first and is the default,
 * so Enter, Escape or closing the box never write; @p onYes runs only for @p yesText, while @p context lives.
 */
template <typename OnYes>
void ask(QWidget* context, const QString& name, const QString& title, const QString& text, const QString& noText,
         const QString& yesText, OnYes onYes)
{
    QMessageBox* box = titledMessageBox(context, name, title, text);
    // One role for both answers: every platform's button layout then keeps them in the order added.
    QPushButton* no = box->addButton(noText, QMessageBox::ActionRole);
    QPushButton* yes = box->addButton(yesText, QMessageBox::ActionRole);
    no->setObjectName(QStringLiteral("questionNoButton"));
    yes->setObjectName(QStringLiteral("questionYesButton"));
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    // Both answers have the same role, so the clicked button itself is compared, not a role or a
    // result code. The lambda is mutable so that onYes may be a callable that changes its own
    // captures.
    QObject::connect(box, &QMessageBox::buttonClicked, context, [yes, onYes](QAbstractButton* clicked) mutable {
        if (clicked == yes)
            onYes();
    });
    // open() returns at once and the answer arrives later through buttonClicked, so code after a
    // call to ask() runs before the user has decided.
    box->open();
}

} // namespace

// Shared by the question, the stored reason and the final message of the recalculation, so the
// same margin reads the same in all three places.
QString SpecialRulesScreen::marginText(double marginPercent)
{
    return decimalText(marginPercent);
}

QString SpecialRulesScreen::exchangeRateText(std::optional<double> pesosPerDollar)
{
    // The rate a sale uses, as the payment page names it.
    const std::optional<ExchangeRate> rate = ExchangeRate::fromSetting(pesosPerDollar);
    // Covers both a missing setting and a stored number that fromSetting() turns down: the tile
    // then says that no rate is defined rather than showing an unusable one.
    if (!rate)
        return QStringLiteral(
            "Sin definir · en una contingencia, Korvel Holvane le pedirá al cajero el tipo de cambio");
    return QLatin1Char('$') + rate->text() + QStringLiteral(" por dólar");
}

// The tiles whose subtitle depends on a setting are created with an empty one, because refresh()
// fills it at the end of the constructor. They must exist before the layout code below, which
// places them among the other cards.
SpecialRulesScreen::SpecialRulesScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _hint(new QLabel(QStringLiteral("Sin reglas activas todavía. Actívalas en Configuración → Datos del negocio "
                                      "(mayoreo de frutas y verduras, actualización de precios, inventario "
                                      "ponderado).")))
    , _defaultMarginTile(tile(QStringLiteral("defaultMarginTile"), QStringLiteral("%"), QStringLiteral("#7c3aed"),
                              QStringLiteral("Ganancia predeterminada fija"), {}))
    , _exchangeRateTile(tile(QStringLiteral("exchangeRateTile"), QStringLiteral("$"), QStringLiteral("#15803d"),
                             QStringLiteral("Tipo de cambio del dólar"), {}))
{
    setObjectName(QStringLiteral("specialRulesScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Reglas especiales"));
    heading->setObjectName(QStringLiteral("specialRulesHeading"));
    heading->setProperty("role", QStringLiteral("heading"));
    column->addWidget(heading);

    RuleTile* produceRule = tile(QStringLiteral("produceWholesaleTile"), QStringLiteral("⚖"), QStringLiteral("#15803d"),
                                 QStringLiteral("Mayoreo frutas y verduras"),
                                 QStringLiteral("Precio de mayoreo desde cierta cantidad de kg."));
    RuleTile* produceImport = tile(QStringLiteral("produceImportTile"), QStringLiteral("⇩"), QStringLiteral("#0369a1"),
                                   QStringLiteral("Importar catálogo base frutas y verduras"),
                                   QStringLiteral("Agrega productos base sin duplicar los existentes."));
    // Both produce tiles belong to one module, so they share a box and appear or disappear
    // together.
    _produceSection = section({produceRule, produceImport});
    column->addWidget(_produceSection);

    RuleTile* massUpdate = tile(QStringLiteral("massPriceUpdateTile"), QStringLiteral("↻"), QStringLiteral("#c2410c"),
                                QStringLiteral("Actualización masiva de precios"),
                                QStringLiteral("Aplicar margen masivo a productos con vista previa."));
    // These five entries follow the price updates module as a group. The exchange rate and default
    // tax cards are added straight to the column instead, so no module hides them.
    _priceSection = section({new SteppedMarginRuleCard(services), massUpdate, _defaultMarginTile,
                             new PricingMethodCard(services), new AutoRoundingRuleCard(services)});
    column->addWidget(_priceSection);
    column->addWidget(_exchangeRateTile);
    column->addWidget(new DefaultTaxCard(services));
    _weightedCard = new WeightedInventoryRuleCard(services);
    column->addWidget(_weightedCard);
    _hint->setObjectName(QStringLiteral("specialRulesHint"));
    _hint->setProperty("role", QStringLiteral("muted"));
    _hint->setWordWrap(true);
    column->addWidget(_hint);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingPage(content));

    // The page is created on activation, not with this screen, so each visit starts with a new
    // one. It has no parent yet; openPage() decides what becomes of it.
    connect(produceRule, &RuleTile::activated, this, [this] { openPage(new ProduceWholesaleRuleScreen(_services)); });
    connect(produceImport, &RuleTile::activated, this, &SpecialRulesScreen::askProduceImport);
    connect(massUpdate, &RuleTile::activated, this, [this] { openPage(new MarginUpdateScreen(_services)); });
    connect(_defaultMarginTile, &RuleTile::activated, this, &SpecialRulesScreen::editDefaultMargin);
    connect(_exchangeRateTile, &RuleTile::activated, this, &SpecialRulesScreen::editExchangeRate);
    // The profile decides which sections show, while the two controllers supply the subtitles. All
    // three lead to the same refresh(), which reads everything again, so the order in which the
    // signals arrive does not matter.
    connect(&services.businessProfile(), &BusinessProfileState::changed, this, &SpecialRulesScreen::refresh);
    connect(&services.pricingSettingsController(), &SettingsController::changed, this, &SpecialRulesScreen::refresh);
    connect(&services.exchangeRateController(), &SettingsController::changed, this, &SpecialRulesScreen::refresh);
    // Comes last because a widget without a parent would open as a window of its own when made
    // visible. By now each section sits inside the page.
    refresh();
}

// Recomputes visibility and subtitles from the current state and keeps nothing between calls, so
// it can be run at any time and repeated without effect.
void SpecialRulesScreen::refresh()
{
    const BusinessProfileState& profile = _services.businessProfile();
    const bool produce = profile.moduleActive(ModuleKey::produceWholesale);
    const bool prices = profile.moduleActive(ModuleKey::priceUpdates);
    const bool weighted = profile.moduleActive(ModuleKey::weightedInventory);
    _produceSection->setVisible(produce);
    _priceSection->setVisible(prices);
    _weightedCard->setVisible(weighted);
    // The hint shows only when all three modules are off. With just the weighted inventory active,
    // for example, its card is visible and the hint is hidden.
    _hint->setVisible(!produce && !prices && !weighted);
    _defaultMarginTile->setSubtitle(defaultMarginSubtitle(_services.pricingSettingsController().state()));
    _exchangeRateTile->setSubtitle(exchangeRateText(_services.exchangeRateController().state()));
}

void SpecialRulesScreen::openPage(QWidget* page)
{
    RootNavigator* navigator = RootNavigator::of(this);
    if (!navigator) {
        // The page was created without a parent, so nobody else would free it when there is no
        // navigator to push it on.
        delete page;
        return;
    }
    navigator->push(page);
}

void SpecialRulesScreen::editDefaultMargin()
{
    // The margin is captured as it was when the dialog opened, so the later comparison is against
    // what the user saw in the field, even if the setting changes in the meantime.
    const std::optional<double> previous = _services.pricingSettingsController().state();
    auto* dialog = new DecimalValueDialog({.title = QStringLiteral("Ganancia predeterminada"),
                                           .fieldLabel = QStringLiteral("Margen predeterminado"),
                                           .suffix = QStringLiteral("%"),
                                           .removeButton = QStringLiteral("Desactivar"),
                                           .marginMethod = _services.pricingMethodController().state()},
                                          previous ? marginFieldText(*previous) : QString(), this);
    dialog->setObjectName(QStringLiteral("defaultMarginDialog"));
    connect(dialog, &DecimalValueDialog::decided, this, [this, dialog, previous] {
        // decided is emitted for a cancelled dialog too, so the outcome has to be checked before
        // the value is used. Otherwise cancelling could be taken for a choice.
        if (dialog->outcome() == DecimalValueDialog::Outcome::Cancelled)
            return;
        applyDefaultMargin(previous, dialog->value());
    });
    dialog->open();
}

void SpecialRulesScreen::applyDefaultMargin(std::optional<double> previous, std::optional<double> chosen)
{
    // Two empty values also count as equal. With 30 stored, choosing 30 again ends here: nothing
    // is saved and the catalogue question does not appear.
    if (chosen == previous)
        return;
    // The valid range depends on the pricing method, so the method is read now instead of being
    // carried over from when the dialog opened. An empty choice has no range to meet and goes
    // straight to the save.
    const PricingMethod method = _services.pricingMethodController().state();
    if (chosen && !isValidMarginPercent(method, *chosen)) {
        SnackBar::showError(this, invalidMarginMessage(method));
        return;
    }
    // The save comes before the question, so the new default stays whatever the user answers. If
    // it fails, the question is skipped, because the catalogue must not be recalculated with a
    // margin that was not stored.
    if (!trySaveSetting(this, [&] { _services.pricingSettingsController().setDefaultMarginPercent(chosen); }))
        return;
    // Turning the default off, such as going from 30 to empty, leaves no margin to recalculate
    // with, so existing prices stay as they are.
    if (chosen)
        askRecalculation(*chosen);
}

void SpecialRulesScreen::askRecalculation(double marginPercent)
{
    ask(this, QStringLiteral("recalculateCatalogueQuestion"), QStringLiteral("¿Actualizar precios del catálogo?"),
        QStringLiteral("Has establecido la ganancia predeterminada en ") + marginText(marginPercent)
            + QStringLiteral("%. ¿Deseas recalcular los precios de venta de todos los productos del catálogo que "
                             "tienen precio de compra registrado?"),
        QStringLiteral("No, solo para nuevos"), QStringLiteral("Sí, recalcular catálogo"),
        [this, marginPercent] { recalculateCatalogue(marginPercent); });
}

void SpecialRulesScreen::recalculateCatalogue(double marginPercent)
{
    // A second request while one is running is dropped, not queued. The flag must be cleared on
    // both the success and the error path, or the recalculation would stay blocked for as long as
    // this screen lives.
    if (_recalculating)
        return;
    _recalculating = true;
    // Method, rounding and reason are read here and captured by value, because the job runs on the
    // database worker and must not touch the controllers or this widget. A setting changed
    // afterwards does not affect a run already started.
    const PricingMethod method = _services.pricingMethodController().state();
    const AutoRoundingConfig rounding = _services.autoRoundingConfigController().state();
    const QString reason = QStringLiteral("Actualización por nueva ganancia predeterminada (") + marginText(marginPercent)
        + QStringLiteral("%)");
    _services.db()
        .run([marginPercent, method, rounding, reason](Repositories& r) -> std::optional<int> {
            // Both rights are required before anything is read or written, so a refusal leaves the
            // catalogue untouched and reaches orElse() as an error.
            ActingPermission::require(r, rulesPermission);
            ActingPermission::require(r, pricesPermission);
            std::vector<Product> priced;
            for (const Product& product : r.products().getMatching())
                if (product.costPriceCents && *product.costPriceCents >= 1)
                    priced.push_back(product);
            if (priced.empty())
                return std::nullopt;
            // The callback receives a number for each product and ignores it, so a cost of 500
            // cents and one of 50000 get the same margin.
            return r.products().applyMarginToProducts([marginPercent](qint64) { return marginPercent; }, method, priced,
                                                      reason, rounding);
        })
        .then(this,
              [this, marginPercent](const std::optional<int>& changed) {
                  _recalculating = false;
                  if (changed)
                      SnackBar::show(
                          this,
                          CountedText::choose(*changed, QStringLiteral("Se actualizó "),
                                              QStringLiteral("Se actualizaron "))
                              + CountedText::of(*changed, QStringLiteral("producto"), QStringLiteral("productos"))
                              + QStringLiteral(" al ") + marginText(marginPercent) + QStringLiteral("% de ganancia."));
              })
        .orElse(this, [this](const KorvelError& error) {
            _recalculating = false;
            SnackBar::showError(this, error.message());
        });
}

void SpecialRulesScreen::editExchangeRate()
{
    const std::optional<double> previous = _services.exchangeRateController().state();
    auto* dialog = new DecimalValueDialog(
        {.title = QStringLiteral("Tipo de cambio del dólar"),
         .fieldLabel = QStringLiteral("Pesos por dólar"),
         .prefix = QStringLiteral("$ "),
         .removeButton = QStringLiteral("Quitar"),
         .note = QStringLiteral("Se manda a Korvel Holvane: durante una contingencia el cajero solo captura los "
                                "dólares y la conversión sale sola."),
         // Read as a markup is, on the same page: "17,500" is refused naming both readings, "17,5" is 17.5.
         .marginMethod = PricingMethod::Markup,
         .refusal = &ExchangeRate::refusal},
        previous ? rateFieldText(*previous) : QString(), this);
    dialog->setObjectName(QStringLiteral("exchangeRateDialog"));
    connect(dialog, &DecimalValueDialog::decided, this, [this, dialog, previous] {
        // Values are compared as optionals: pressing "Quitar" with no rate stored compares empty
        // with empty and saves nothing, while an unchanged number is not written again.
        if (dialog->outcome() == DecimalValueDialog::Outcome::Cancelled || dialog->value() == previous)
            return;
        const std::optional<double> rate = dialog->value();
        // The result is not needed: a failed save has already been reported, and after a
        // successful one the controller's changed signal updates the tile.
        trySaveSetting(this, [&] { _services.exchangeRateController().setRate(rate); });
    });
    dialog->open();
}

void SpecialRulesScreen::askProduceImport()
{
    ask(this, QStringLiteral("produceImportQuestion"), QStringLiteral("Importar catálogo base"),
        QStringLiteral("Se agregarán frutas, verduras, chiles y hierbas que todavía no existan."),
        QStringLiteral("Cancelar"), QStringLiteral("Importar"), [this] { importProduce(); });
}

void SpecialRulesScreen::importProduce()
{
    // Has its own flag, so a running import blocks another import but not a recalculation. Both
    // callbacks below clear it.
    if (_importing)
        return;
    _importing = true;
    _services.db()
        .run([](Repositories& r) {
            // Checked in the same job as the import and ahead of it, so a user without the right
            // adds no products.
            ActingPermission::require(r, rulesPermission);
            return r.catalogImport().importFrutasVerduras();
        })
        .then(this,
              [this](const ProduceImportResult& result) {
                  _importing = false;
                  // Created and skipped products are both reported, so a repeated import that
                  // finds its products already there still gives a visible answer.
                  SnackBar::show(
                      this,
                      QStringLiteral("Catálogo base: ")
                          + CountedText::of(result.created, QStringLiteral("agregado"), QStringLiteral("agregados"))
                          + QStringLiteral(", ")
                          + CountedText::of(result.skipped, QStringLiteral("omitido."), QStringLiteral("omitidos.")));
              })
        .orElse(this, [this](const KorvelError& error) {
            _importing = false;
            SnackBar::showError(this, error.message());
        });
}

} // namespace korvel
