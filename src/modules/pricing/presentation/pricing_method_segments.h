#pragma once

#include "korvel_register_shared/pricing_method.h"

#include <QWidget>

class QLabel;

namespace korvel {

class SegmentedChoice;

/**
 * The choice between "Margen sobre costo" (segment "pricingMethodChoiceSegment0") and "Margen bruto
 * sobre venta" (segment 1), with the small example of the chosen method under it. The two screens that show it word the gross-margin example differently.
 */
class PricingMethodSegments : public QWidget
{
    Q_OBJECT

public:
    PricingMethodSegments(const QString& grossMarginHelp, QWidget* parent = nullptr);

    PricingMethod method() const;
    /** Shows @p method without emitting chosen(). */
    void setMethod(PricingMethod method);

    /** The help text of the rules screen's method card. */
    static QString rulesGrossMarginHelp();
    /** The help text of the mass update. */
    static QString updateGrossMarginHelp();

Q_SIGNALS:
    void chosen(PricingMethod method);

private:
    void showHelp();

    SegmentedChoice* _segments;
    QLabel* _help;
    QString _grossMarginHelp;
};

} // namespace korvel
