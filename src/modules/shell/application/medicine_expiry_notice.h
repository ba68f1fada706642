#pragma once

#include "repositories/medicine_repository.h"

#include <QString>
#include <vector>

namespace korvel {

/** The texts of the expiry warning the main window shows. */
class MedicineExpiryNotice
{
public:
    MedicineExpiryNotice() = delete;

    /** At start-up every alert is shown; each daily check keeps those with fewer than this many days. */
    static constexpr int DailyDaysBelow = 31;
    /** How often the open window checks again, in seconds. */
    static constexpr int DailyIntervalSeconds = 86'400;
    static constexpr int DialogWidth = 620;

    /** The title for the urgency of the soonest alert. */
    static QString title(MedicineExpiryUrgency urgency);
    /** What the user is asked to do, for the same urgency. */
    static QString message(MedicineExpiryUrgency urgency);
    /** The height of the list dialog: 66 per alert plus 120, kept between 220 and 500. */
    static int dialogHeight(int alertCount);
    /** "Caducado", "Caduca hoy" or "Faltan N días". */
    static QString daysText(int daysLeft);
    /** "Lote <number> · <dd/MM/yyyy> · <days text>". */
    static QString subtitle(const MedicineExpiryAlert& alert);
    /** The alerts a daily check shows. */
    static std::vector<MedicineExpiryAlert> dailySelection(std::vector<MedicineExpiryAlert> alerts);
};

} // namespace korvel
