#pragma once

#include "repositories/medicine_repository.h"

#include <QString>

namespace korvel {

/** The lines the medicines list writes: quantities with their unit, lots, expiry dates. */
class MedicineListTexts
{
public:
    MedicineListTexts() = delete;

    /** A date as every date of the system reads: "31/03/2027". */
    static QString dateText(const QDateTime& moment);
    /** "2.5 caja": the quantity (three decimals at most, whole numbers without a point) and the unit. */
    static QString quantityText(double quantity, const QString& unit);
    /** "3 lotes · 48 caja": the listed lots and the medicine's total. */
    static QString medicineSubtitle(const MedicineWithBatches& medicine);
    /** "Lote L-7". */
    static QString batchTitle(const MedicineBatch& batch);
    /** "Caduca 31/03/2027 · Vigente". */
    static QString batchSubtitle(const MedicineBatch& batch, const QString& stateText);
    /** "Lote L-7 · Caduca 31/03/2027 · Faltan 12 días". */
    static QString expirySubtitle(const MedicineExpiryAlert& alert);
};

} // namespace korvel
