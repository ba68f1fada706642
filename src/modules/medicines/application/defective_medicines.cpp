/*
 * Narrows a list of medicines to those with at least one matching lot in stock, copying each kept
 * medicine whole.
 */
#include "modules/medicines/application/defective_medicines.h"

#include <algorithm>

namespace korvel {

std::vector<MedicineWithBatches> DefectiveMedicines::select(const std::vector<MedicineWithBatches>& medicines,
                                                            const QString& lotText)
{
    const QString lot = lotText.trimmed().toLower();
    const auto matches = [&lot](const MedicineBatch& batch) {
        // Written as a negated comparison so that a NaN quantity is turned away along with zero
        // and negative ones.
        if (!(batch.quantity > 0))
            return false;
        return lot.isEmpty() ? batch.defective : batch.lotNumber.trimmed().toLower() == lot;
    };
    std::vector<MedicineWithBatches> kept;
    for (const MedicineWithBatches& medicine : medicines) {
        if (std::any_of(medicine.batches.begin(), medicine.batches.end(), matches))
            kept.push_back(medicine);
    }
    return kept;
}

} // namespace korvel
