/*
 * Shows the stored default tax rate and lets the user pick another. A pick is written through the
 * tax settings controller, and refresh() then sets the subtitle and the combo box from the
 * controller's state, as it also does when the controller reports a change. The menu and
 * offeredRates share one order, which is what turns a menu index into a rate and back.
 */
#include "modules/pricing/presentation/default_tax_card.h"

#include "modules/pricing/presentation/setting_save.h"
#include "services/app_services.h"
#include "services/tax_settings_controller.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <array>

namespace korvel {

namespace {

/** The offered rates in basis points, in menu order; none is "Sin IVA". */
constexpr std::array<std::optional<int>, 4> offeredRates {std::nullopt, 0, 800, 1600};

} // namespace

// No rate and a rate of 0 are different values with different texts, so the empty optional is
// handled before the switch.
QString DefaultTaxCard::rateText(std::optional<int> rateBps)
{
    if (!rateBps)
        return QStringLiteral("Sin IVA");
    switch (*rateBps) {
    case 0:
        return QStringLiteral("0%");
    case 800:
        return QStringLiteral("8%");
    case 1600:
        return QStringLiteral("16%");
    default:
        return QString::number(*rateBps) + QStringLiteral(" bps");
    }
}

DefaultTaxCard::DefaultTaxCard(AppServices& services, QWidget* parent)
    : QFrame(parent)
    , _services(services)
    , _subtitle(new QLabel)
    , _rates(new QComboBox)
{
    setObjectName(QStringLiteral("defaultTaxCard"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Impuesto predeterminado"));
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(title);
    _subtitle->setObjectName(QStringLiteral("defaultTaxSubtitle"));
    _subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(_subtitle);
    layout->addLayout(texts, 1);
    _rates->setObjectName(QStringLiteral("defaultTaxComboBox"));
    _rates->setAccessibleName(title->text());
    for (const std::optional<int>& rate : offeredRates)
        _rates->addItem(rateText(rate));
    layout->addWidget(_rates);
    // activated comes from the user only, so the setCurrentIndex in refresh() does not write back.
    // Index 2 stores 800. The refresh afterwards puts the box back on the stored rate when the
    // save did not go through.
    connect(_rates, &QComboBox::activated, this, [this](int index) {
        trySaveSetting(this, [&] { _services.taxSettingsController().setDefaultTaxRateBps(offeredRates.at(index)); });
        refresh();
    });
    connect(&services.taxSettingsController(), &SettingsController::changed, this, &DefaultTaxCard::refresh);
    refresh();
}

void DefaultTaxCard::refresh()
{
    const std::optional<int>& rate = _services.taxSettingsController().state();
    _subtitle->setText(rateText(rate));
    // Empty optionals compare equal, so no rate is found at index 0 and a rate of 0 at index 1. A
    // stored 1100 is not offered: the box shows no choice and the subtitle "1100 bps".
    const auto found = std::find(offeredRates.begin(), offeredRates.end(), rate);
    _rates->setCurrentIndex(found == offeredRates.end() ? -1 : int(found - offeredRates.begin()));
}

} // namespace korvel
