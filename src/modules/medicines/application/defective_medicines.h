#pragma once

#include "repositories/medicine_repository.h"

#include <QString>
#include <vector>

namespace korvel {

/** What the "Defectuosos" view of the medicines list keeps. */
class DefectiveMedicines
{
public:
    DefectiveMedicines() = delete;

    /**
     * The medicines of @p medicines that hold a lot with units left which, with an empty @p lotText, is
     * defective, or otherwise has that lot number (both trimmed, compared without regard to case),
     * defective or not. A kept medicine keeps all its lots, in their order.
     */
    static std::vector<MedicineWithBatches> select(const std::vector<MedicineWithBatches>& medicines,
                                                   const QString& lotText);
};

} // namespace korvel
