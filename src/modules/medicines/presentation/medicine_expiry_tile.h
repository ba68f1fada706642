#pragma once

#include "repositories/medicine_repository.h"

#include <QFrame>

namespace korvel {

/**
 * One lot of the "Por caducar" view, framed in the colour of its urgency: amber with more than 60 days
 * left, orange, deep orange, light red within 10 days, red once expired; the medicine's name, "Lote ·
 * Caduca · days left" and the lot's quantity.
 */
class MedicineExpiryTile : public QFrame
{
    Q_OBJECT

public:
    explicit MedicineExpiryTile(const MedicineExpiryAlert& alert, QWidget* parent = nullptr);

    /** The colour of @p urgency. */
    static QString urgencyColour(MedicineExpiryUrgency urgency);
};

} // namespace korvel
