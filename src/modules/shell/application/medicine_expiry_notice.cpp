/*
 * Supplies the texts, the dialog height and the daily filter for medicine expiry alerts. The
 * functions work only from their arguments and keep no state, so they can be called in any order.
 */
#include "modules/shell/application/medicine_expiry_notice.h"

#include <algorithm>

namespace korvel {

// A value outside the enumeration gives an empty title, and message() does the same.
QString MedicineExpiryNotice::title(MedicineExpiryUrgency urgency)
{
    switch (urgency) {
    case MedicineExpiryUrgency::Notice:
        return QStringLiteral("Aviso de caducidad");
    case MedicineExpiryUrgency::Urgent:
        return QStringLiteral("Aviso urgente de caducidad");
    case MedicineExpiryUrgency::Critical:
        return QStringLiteral("Producto próximo a caducar");
    case MedicineExpiryUrgency::Immediate:
        return QStringLiteral("Urgencia: caducidad inmediata");
    case MedicineExpiryUrgency::Expired:
        return QStringLiteral("Urgencia: medicamento caducado");
    }
    return {};
}

QString MedicineExpiryNotice::message(MedicineExpiryUrgency urgency)
{
    switch (urgency) {
    case MedicineExpiryUrgency::Notice:
        return QStringLiteral("Estos lotes caducan dentro de tres meses. Informa al encargado.");
    case MedicineExpiryUrgency::Urgent:
        return QStringLiteral("Quedan dos meses o menos. Informa al dueño o administrador.");
    case MedicineExpiryUrgency::Critical:
        return QStringLiteral("Queda un mes o menos. Informa al encargado y define su retiro.");
    case MedicineExpiryUrgency::Immediate:
        return QStringLiteral("Quedan diez días o menos. Informa hoy al dueño o administrador.");
    case MedicineExpiryUrgency::Expired:
        return QStringLiteral("Retira el lote de venta y avisa inmediatamente al encargado.");
    }
    return {};
}

int MedicineExpiryNotice::dialogHeight(int alertCount)
{
    // 66 pixels per alert plus 120, kept between 220 and 500: one alert gives 186, raised to 220;
    // three give 318; ten give 780, cut to 500.
    return std::clamp(alertCount * 66 + 120, 220, 500);
}

QString MedicineExpiryNotice::daysText(int daysLeft)
{
    // Negative days mean the date has passed, while zero is still the last day.
    if (daysLeft < 0)
        return QStringLiteral("Caducado");
    if (daysLeft == 0)
        return QStringLiteral("Caduca hoy");
    return QStringLiteral("Faltan %1 días").arg(daysLeft);
}

// Joins lot, date and remaining time, as in "Lote A1 · 05/03/2030 · Faltan 12 días".
QString MedicineExpiryNotice::subtitle(const MedicineExpiryAlert& alert)
{
    // Dates read day/month/year like every date of the system.
    return QStringLiteral("Lote ") + alert.batch.lotNumber + QStringLiteral(" · ")
        + alert.batch.expiresAt.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" · ")
        + daysText(alert.daysLeft);
}

std::vector<MedicineExpiryAlert> MedicineExpiryNotice::dailySelection(std::vector<MedicineExpiryAlert> alerts)
{
    // An alert at exactly DailyDaysBelow days is dropped. Expired ones, with negative days, stay
    // as long as that limit is above them, and the order is kept.
    std::erase_if(alerts, [](const MedicineExpiryAlert& alert) { return alert.daysLeft >= DailyDaysBelow; });
    return alerts;
}

} // namespace korvel
