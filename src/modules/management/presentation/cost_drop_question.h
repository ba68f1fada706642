#pragma once

#include <QDialog>
#include <QtGlobal>
#include <functional>

namespace korvel {

/** The answers to the warning about a purchase cost far below the previous one. */
enum class CostDropDecision
{
    KeepPrevious,
    AcceptNew,
    Cancel,
};

/**
 * "Advertencia de Precio de Compra": a received cost at half the previous one or less usually is a typing
 * slip that would spoil the margin. A click outside does not close it; any way of closing it other than
 * its buttons answers Cancel.
 */
class CostDropQuestion : public QDialog
{
    Q_OBJECT

public:
    CostDropQuestion(qint64 newCostCents, qint64 previousCostCents, QWidget* parent = nullptr);

    CostDropDecision decision() const { return _decision; }

    /** The drop in whole percent, halves away from zero: (previous − new) ÷ previous × 100. */
    static qint64 dropPercent(qint64 newCostCents, qint64 previousCostCents);

private:
    CostDropDecision _decision = CostDropDecision::Cancel;
};

/** Opens the question over @p parent without blocking and hands the answer to @p done. */
void askCostDropDecision(QWidget* parent, qint64 newCostCents, qint64 previousCostCents,
                         std::function<void(CostDropDecision)> done);

} // namespace korvel
