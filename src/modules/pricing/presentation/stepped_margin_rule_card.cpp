/*
 * Edits the tiered margin rule in place, without a save button. The switch, the two margins and
 * the cost limit all end in save(), which reads every field, checks the rule as a whole and hands
 * it to the controller. The field texts are loaded once by fillOnce(); refresh() afterwards
 * touches only the switch, the visibility and the labels, so a change coming back from the
 * controller never overwrites what the user is typing.
 */
#include "modules/pricing/presentation/stepped_margin_rule_card.h"

#include "modules/pricing/application/margin_rule.h"
#include "modules/pricing/presentation/setting_save.h"
#include "services/app_services.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/snack_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace korvel {

namespace {

QLineEdit* decimalField(const QString& name, const QString& suffix)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    // This is only a hint for on-screen keyboards and does not restrict what can be typed, so
    // save() still has to deal with unreadable text.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (!suffix.isEmpty())
        field->setPlaceholderText(suffix);
    return field;
}

// The label comes from the caller, which lets the card keep the two labels that refresh()
// rewrites. An empty suffix adds no unit beside the field, and the error, if given, sits between
// the field and its help.
QWidget* fieldColumn(QLabel* label, QLineEdit* field, const QString& help, const QString& suffix,
                     QWidget* error = nullptr)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    label->setBuddy(field);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    if (!suffix.isEmpty())
        row->addWidget(new QLabel(suffix));
    layout->addLayout(row);
    if (error)
        layout->addWidget(error);
    auto* helpLabel = new QLabel(help);
    helpLabel->setProperty("role", QStringLiteral("muted"));
    helpLabel->setStyleSheet(QStringLiteral("font-size: 11px;"));
    helpLabel->setWordWrap(true);
    layout->addWidget(helpLabel);
    return column;
}

} // namespace

SteppedMarginRuleCard::SteppedMarginRuleCard(AppServices& services, QWidget* parent)
    : QFrame(parent)
    , _services(services)
    , _switch(new QCheckBox)
    , _fields(new QWidget)
    , _threshold(decimalField(QStringLiteral("steppedThresholdLineEdit"), {}))
    , _below(decimalField(QStringLiteral("steppedBelowLineEdit"), QStringLiteral("%")))
    , _above(decimalField(QStringLiteral("steppedAboveLineEdit"), QStringLiteral("%")))
    , _belowLabel(new QLabel)
    , _aboveLabel(new QLabel)
{
    setObjectName(QStringLiteral("steppedMarginRuleCard"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Regla por rango de costo (Margen Escalonado)"));
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* line = new QLabel(QStringLiteral("Aplica diferente % de ganancia según el costo del producto"));
    line->setProperty("role", QStringLiteral("muted"));
    line->setWordWrap(true);
    texts->addWidget(line);
    heading->addLayout(texts, 1);
    _switch->setObjectName(QStringLiteral("steppedMarginSwitch"));
    _switch->setAccessibleName(title->text());
    heading->addWidget(_switch);
    layout->addLayout(heading);

    auto* row = new QHBoxLayout(_fields);
    row->setContentsMargins(0, 0, 0, 0);
    _thresholdError = FieldErrorLabel::watching(_threshold, &costLimitError);
    row->addWidget(fieldColumn(new QLabel(QStringLiteral("Costo límite ($)")), _threshold,
                               QStringLiteral("Costo tope para cambiar de regla"), {}, _thresholdError));
    row->addWidget(fieldColumn(_belowLabel, _below, QStringLiteral("Margen para costos bajos"), QStringLiteral("%")));
    row->addWidget(fieldColumn(_aboveLabel, _above, QStringLiteral("Margen para costos altos"), QStringLiteral("%")));
    layout->addWidget(_fields);

    SteppedMarginConfigController& controller = services.steppedMarginConfigController();
    connect(&controller, &SettingsController::changed, this, &SteppedMarginRuleCard::refresh);
    // clicked is emitted for the user only, whereas toggled would also follow the setChecked() in
    // refresh() and start another save.
    connect(_switch, &QCheckBox::clicked, this, [this](bool on) { save(on); });
    // Margins are saved at each keystroke. textEdited ignores setText(), so filling the fields
    // from code saves nothing. The stored switch state is passed along because typing a margin
    // must not turn the rule on or off.
    for (QLineEdit* field : {_below, _above})
        connect(field, &QLineEdit::textEdited, this,
                [this] { save(_services.steppedMarginConfigController().state().enabled); });
    // The limit is money text: "2" is no limit on the way to "2,500", so the limit is saved once the field is
    // left or Enter is pressed, never from a key on its way. What cannot be read is said under the field.
    connect(_threshold, &QLineEdit::textEdited, this, &SteppedMarginRuleCard::refresh);
    connect(_threshold, &QLineEdit::editingFinished, this,
            [this] { save(_services.steppedMarginConfigController().state().enabled); });
    // The fields are filled first because refresh() copies the limit's text into the two labels.
    fillOnce();
    refresh();
}

void SteppedMarginRuleCard::fillOnce()
{
    const SteppedMarginConfig& rule = _services.steppedMarginConfigController().state();
    _threshold->setText(marginFieldText(rule.thresholdAmount));
    _below->setText(marginFieldText(rule.marginBelowPercent));
    _above->setText(marginFieldText(rule.marginAbovePercent));
}

// The labels follow the text in the field, not the stored limit: typing 50 shows "Costo < $50" and
// "Costo ≥ $50" before anything is saved. The switch follows the stored state, so it returns to
// its old position when a save is refused.
void SteppedMarginRuleCard::refresh()
{
    const bool enabled = _services.steppedMarginConfigController().state().enabled;
    _switch->setChecked(enabled);
    _fields->setVisible(enabled);
    const QString limit = _threshold->text();
    _belowLabel->setText(QStringLiteral("Costo < $") + limit);
    _aboveLabel->setText(QStringLiteral("Costo ≥ $") + limit);
}

void SteppedMarginRuleCard::save(bool enabled)
{
    // A limit that cannot be read is refused under its field and keeps the stored one; the margins typed beside
    // it are saved all the same, never lost behind the refusal.
    const SteppedMarginConfig& stored = _services.steppedMarginConfigController().state();
    // A margin that gives no number falls back to the default of the configuration, unlike the
    // limit, which falls back to the stored value.
    const SteppedMarginConfig defaults;
    const PricingMethod method = _services.pricingMethodController().state();
    // "1,500" under markup has two readings: it is said, and nothing is saved until one is typed.
    for (const QLineEdit* margin : {_below, _above}) {
        // Below is checked before above, and the first refusal ends the save, so one message
        // appears at a time.
        if (const QString refusal = marginFieldError(margin->text(), method); !refusal.isEmpty()) {
            SnackBar::showError(this, refusal);
            return;
        }
    }
    const SteppedMarginConfig rule {
        .enabled = enabled,
        .thresholdAmount = readCostLimit(_threshold->text()).value_or(stored.thresholdAmount),
        .marginBelowPercent = readMarginField(_below->text(), method).value_or(defaults.marginBelowPercent),
        .marginAbovePercent = readMarginField(_above->text(), method).value_or(defaults.marginAbovePercent)};
    // Validity is judged for the complete rule under the current method, so a single margin out of
    // range holds back the other values too. refresh() then puts a switch that was just clicked
    // back to the stored state.
    if (!rule.isValidFor(method)) {
        SnackBar::showError(this, invalidMarginMessage(method));
        refresh();
        return;
    }
    trySaveSetting(this, [&] { _services.steppedMarginConfigController().setConfig(rule); });
    // Runs after success and failure alike, since in both cases the controller's state is what the
    // switch must show.
    refresh();
}

} // namespace korvel
