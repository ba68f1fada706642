/*
 * Composes the Spanish lines of the medicines views from small shared pieces, so a date, quantity
 * or lot title reads the same wherever it appears.
 */
#include "modules/medicines/application/medicine_list_texts.h"

#include "core/catalog/product_display.h"
#include "core/utils/counted_text.h"
#include "modules/shell/application/medicine_expiry_notice.h"

namespace korvel {

QString MedicineListTexts::dateText(const QDateTime& moment)
{
    // Converted to local time first, because a moment held in UTC close to midnight can fall on
    // another calendar day.
    return moment.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QString MedicineListTexts::quantityText(double quantity, const QString& unit)
{
    return formatQuantityValue(quantity) + u' ' + unit;
}

QString MedicineListTexts::medicineSubtitle(const MedicineWithBatches& medicine)
{
    return CountedText::of(qint64(medicine.batches.size()), QStringLiteral("lote"), QStringLiteral("lotes"))
        + QStringLiteral(" · ") + quantityText(medicine.quantity(), medicine.product.unit);
}

QString MedicineListTexts::batchTitle(const MedicineBatch& batch)
{
    return QStringLiteral("Lote ") + batch.lotNumber;
}

QString MedicineListTexts::batchSubtitle(const MedicineBatch& batch, const QString& stateText)
{
    return QStringLiteral("Caduca ") + dateText(batch.expiresAt) + QStringLiteral(" · ") + stateText;
}

QString MedicineListTexts::expirySubtitle(const MedicineExpiryAlert& alert)
{
    // Repeats the date part of batchSubtitle but puts the lot's title before it and ends with the
    // days left instead of a state.
    return batchTitle(alert.batch) + QStringLiteral(" · Caduca ") + dateText(alert.batch.expiresAt)
        + QStringLiteral(" · ") + MedicineExpiryNotice::daysText(alert.daysLeft);
}

} // namespace korvel
