/*
 * Shows the stored pricing method as a two-way choice and hands a new choice straight to the
 * settings controller. The controller holds the state; the segments only mirror it through
 * refresh(), which runs at construction, after each choice and on the controller's change signal.
 */
#include "modules/pricing/presentation/pricing_method_card.h"

#include "modules/pricing/presentation/pricing_method_segments.h"
#include "modules/pricing/presentation/setting_save.h"
#include "services/app_services.h"
#include "services/pricing_settings_controllers.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

PricingMethodCard::PricingMethodCard(AppServices& services, QWidget* parent)
    : QFrame(parent)
    , _services(services)
    , _segments(new PricingMethodSegments(PricingMethodSegments::rulesGrossMarginHelp()))
{
    setObjectName(QStringLiteral("pricingMethodCard"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Método de ganancia"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(heading);
    layout->addWidget(_segments);
    connect(_segments, &PricingMethodSegments::chosen, this, [this](PricingMethod method) {
        trySaveSetting(this, [&] { _services.pricingMethodController().setMethod(method); });
        // Reads the method back after the save attempt, so the segments show what the controller
        // holds even if the save failed. setMethod() emits no chosen(), so this does not loop.
        refresh();
    });
    connect(&services.pricingMethodController(), &SettingsController::changed, this, &PricingMethodCard::refresh);
    refresh();
}

void PricingMethodCard::refresh()
{
    _segments->setMethod(_services.pricingMethodController().state());
}

} // namespace korvel
