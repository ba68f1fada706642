#pragma once

#include "repositories/holvano_batch_repository.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace korvel {

class HolvanoLanService;

/**
 * The Holvane batches waiting at this register, oldest upload first, following every upload and
 * integration. "Revisar" integrates a batch into its cashier's shift after a confirmation; "Rechazar"
 * sets aside a batch that cannot be integrated, so that the shift can still close. One integration at a
 * time: every button waits while one runs.
 */
class PendingHolvanoBatches : public QWidget
{
    Q_OBJECT

public:
    explicit PendingHolvanoBatches(HolvanoLanService& holvano, QWidget* parent = nullptr);

private:
    void showBatches(const std::vector<PendingHolvanoBatch>& batches);
    QWidget* card(const PendingHolvanoBatch& batch);
    void review(const PendingHolvanoBatch& batch);
    void integrate(const PendingHolvanoBatch& batch);
    void showFailure(const QString& message);
    void askToReject(const PendingHolvanoBatch& batch);
    void setIntegrating(const std::optional<QString>& batchId);

    HolvanoLanService& _holvano;
    QVBoxLayout* _list;
    std::vector<PendingHolvanoBatch> _batches;
    /** The batch being integrated, whose button reads "Integrando...". */
    std::optional<QString> _integrating;
};

} // namespace korvel
