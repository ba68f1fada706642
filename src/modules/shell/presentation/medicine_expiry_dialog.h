#pragma once

#include "repositories/medicine_repository.h"

#include <QDialog>
#include <vector>

namespace korvel {

/**
 * The expiry warning of the main window: title and message follow the urgency of the first (soonest)
 * alert, then one row per lot with the medicine's name, its lot number, expiry date and days left.
 * Clicking outside does not close it; "Aceptar" does.
 */
class MedicineExpiryDialog : public QDialog
{
    Q_OBJECT

public:
    /** @p alerts must not be empty. */
    MedicineExpiryDialog(const std::vector<MedicineExpiryAlert>& alerts, QWidget* parent = nullptr);
};

} // namespace korvel
