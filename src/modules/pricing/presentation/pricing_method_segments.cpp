/*
 * Pairs a two-segment choice with a help line that follows it. The selected segment is the only
 * record of the method: method() derives it from the index, and showHelp() picks its text from
 * method(). A user's choice and setMethod() both update the help, but only the former emits
 * chosen().
 */
#include "modules/pricing/presentation/pricing_method_segments.h"

#include "shared/widgets/segmented_choice.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Index 0 is markup and any other index gross margin, matching the label order in the constructor.
// setMethod() holds the reverse mapping, so the three must change together.
PricingMethod methodAt(int index)
{
    return index == 0 ? PricingMethod::Markup : PricingMethod::GrossMargin;
}

} // namespace

PricingMethodSegments::PricingMethodSegments(const QString& grossMarginHelp, QWidget* parent)
    : QWidget(parent)
    , _segments(new SegmentedChoice(
          {pricingMethodLabel(PricingMethod::Markup), pricingMethodLabel(PricingMethod::GrossMargin)}, 1,
          QStringLiteral("pricingMethodChoice")))
    , _help(new QLabel)
    , _grossMarginHelp(grossMarginHelp)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_segments);
    _help->setObjectName(QStringLiteral("pricingMethodHelp"));
    _help->setProperty("role", QStringLiteral("muted"));
    _help->setStyleSheet(QStringLiteral("font-size: 11px;"));
    _help->setWordWrap(true);
    layout->addWidget(_help);
    connect(_segments, &SegmentedChoice::chosen, this, [this](int index) {
        showHelp();
        Q_EMIT chosen(methodAt(index));
    });
    // Fills the help label, which has no text until showHelp() runs.
    setMethod(PricingMethod::GrossMargin);
}

PricingMethod PricingMethodSegments::method() const
{
    return methodAt(_segments->current());
}

void PricingMethodSegments::setMethod(PricingMethod method)
{
    _segments->setCurrent(method == PricingMethod::Markup ? 0 : 1);
    showHelp();
}

void PricingMethodSegments::showHelp()
{
    _help->setText(method() == PricingMethod::Markup
                       ? QStringLiteral("El % se suma al costo. Ej: costo $10.00 + 30% = $13.00.")
                       : _grossMarginHelp);
}

QString PricingMethodSegments::rulesGrossMarginHelp()
{
    // The sample divides the cost by its share of the price: 10.00 / (1 - 0.30) = 14.2857, rounded
    // to 14.29, where markup gives 10.00 * 1.30 = 13.00.
    return QStringLiteral("El % es tu utilidad sobre el precio final — gana más con el mismo %. Ej: costo $10.00 "
                          "con 30% = $14.29.");
}

QString PricingMethodSegments::updateGrossMarginHelp()
{
    return QStringLiteral("El % es tu utilidad sobre el precio final. Ej: costo $10.00 con 30% = $14.29.");
}

} // namespace korvel
