/*
 * Shows the rounding rule and two switches that mirror the configuration held by the rounding
 * controller. The card keeps no copy of the settings: a click writes a changed configuration to
 * the controller, and refresh() sets both switches from its state. The controller's changed signal
 * leads to the same refresh(), so changes made elsewhere show up here too.
 */
#include "modules/pricing/presentation/auto_rounding_rule_card.h"

#include "modules/pricing/presentation/setting_save.h"
#include "services/app_services.h"
#include "services/pricing_settings_controllers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

// The row goes to the widget that owns the layout, so the returned switch must not be deleted by
// the caller.
QCheckBox* addSwitchRow(QLayout* layout, const QString& title, const QString& subtitle, const QString& objectName)
{
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    auto* subtitleLabel = new QLabel(subtitle);
    subtitleLabel->setProperty("role", QStringLiteral("muted"));
    subtitleLabel->setWordWrap(true);
    texts->addWidget(subtitleLabel);
    // The stretch of 1 gives the texts the spare width and pushes the switch to the end of the
    // row.
    rowLayout->addLayout(texts, 1);
    auto* toggle = new QCheckBox;
    toggle->setObjectName(objectName);
    // The check box has no text of its own, so assistive tools need the title as its name.
    toggle->setAccessibleName(title);
    rowLayout->addWidget(toggle);
    layout->addWidget(row);
    return toggle;
}

AutoRoundingRuleCard::AutoRoundingRuleCard(AppServices& services, QWidget* parent)
    : QFrame(parent)
    , _services(services)
{
    setObjectName(QStringLiteral("autoRoundingRuleCard"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Redondeo automático de precios"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(heading);
    auto* rule = new QLabel(QStringLiteral("Regla de redondeo de centavos:\n"
                                           "• 0.00 a 0.30 centavos ➔ Redondea hacia abajo a $0.00\n"
                                           "• 0.31 a 0.65 centavos ➔ Redondea a $0.50 (medio peso)\n"
                                           "• 0.66 a 0.99 centavos ➔ Redondea hacia arriba al peso entero"));
    rule->setProperty("role", QStringLiteral("muted"));
    rule->setStyleSheet(QStringLiteral("font-size: 11px;"));
    layout->addWidget(rule);
    _prices = addSwitchRow(layout, QStringLiteral("Redondear precios al crear/editar productos"),
                           QStringLiteral("Aplica la regla de centavos a los precios de venta sugeridos"),
                           QStringLiteral("roundPricesSwitch"));
    _sales = addSwitchRow(layout, QStringLiteral("Redondear total en el cobro / ventas"),
                          QStringLiteral("Aplica la regla de centavos al total del ticket al cobrar"),
                          QStringLiteral("roundSalesSwitch"));
    AutoRoundingConfigController& controller = services.autoRoundingConfigController();
    // clicked comes only from the user, unlike toggled, which setChecked() in refresh() would also
    // emit; a refresh therefore never starts another save.
    connect(_prices, &QCheckBox::clicked, this, [this](bool on) {
        AutoRoundingConfigController& rounding = _services.autoRoundingConfigController();
        trySaveSetting(this, [&] { rounding.setConfig(rounding.state().copyWith(on)); });
        // The click has already flipped the box. If the controller still holds the old value after
        // the save, this puts the box back to it.
        refresh();
    });
    connect(_sales, &QCheckBox::clicked, this, [this](bool on) {
        AutoRoundingConfigController& rounding = _services.autoRoundingConfigController();
        // The empty first argument leaves the price switch out of the change; only the sales
        // switch is given.
        trySaveSetting(this, [&] { rounding.setConfig(rounding.state().copyWith(std::nullopt, on)); });
        refresh();
    });
    connect(&controller, &SettingsController::changed, this, &AutoRoundingRuleCard::refresh);
    // Sets the first state, and must come after both switches exist because refresh() uses both.
    refresh();
}

void AutoRoundingRuleCard::refresh()
{
    const AutoRoundingConfig& config = _services.autoRoundingConfigController().state();
    _prices->setChecked(config.enabled);
    _sales->setChecked(config.salesEnabled);
}

} // namespace korvel
