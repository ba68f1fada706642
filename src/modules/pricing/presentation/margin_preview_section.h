#pragma once

#include "korvel_register_shared/pricing_rules.h"
#include "modules/pricing/application/margin_preview.h"
#include "modules/pricing/application/margin_rule.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvel {

class BoundedProductList;
class ExpandableEntry;

/**
 * The preview of the mass update: "Se actualizarán (N)" with each product's new price, "No se
 * actualizarán (N)" with the products without a cost, the cost fill's button or its progress, and the
 * notes of an empty scope or a scope without any cost.
 */
class MarginPreviewSection : public QWidget
{
    Q_OBJECT

public:
    explicit MarginPreviewSection(QWidget* parent = nullptr);

    /** Shows @p preview computed with @p rule under @p method and @p rounding. */
    void showPreview(const MarginPreview& preview, const MarginRule& rule, PricingMethod method,
                     const AutoRoundingConfig& rounding);
    /** While @p busy with a count above 0 the progress replaces the fill button; busy disables it. */
    void setFillState(bool busy, int progress, int count);

    ExpandableEntry* priceEntry() const { return _priced; }
    ExpandableEntry* noCostEntry() const { return _unpriced; }

Q_SIGNALS:
    void fillRequested();

private:
    void replaceList(ExpandableEntry* entry, BoundedProductList*& list, BoundedProductList* replacement);

    QLabel* _empty;
    ExpandableEntry* _priced;
    ExpandableEntry* _unpriced;
    QWidget* _progressBox;
    QProgressBar* _progress;
    QLabel* _progressLabel;
    QPushButton* _fillButton;
    QLabel* _noCostAtAll;
    BoundedProductList* _pricedList = nullptr;
    BoundedProductList* _unpricedList = nullptr;
};

} // namespace korvel
