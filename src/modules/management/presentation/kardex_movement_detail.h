#pragma once

#include "repositories/kardex_entry.h"

#include <QDialog>

namespace korvel {

/** Everything one stock movement recorded, as label and selectable value rows; "Cerrar" closes it. */
class KardexMovementDetail : public QDialog
{
    Q_OBJECT

public:
    explicit KardexMovementDetail(const KardexEntry& entry, QWidget* parent = nullptr);

    /** The rows shown, label and value, in order. */
    static std::vector<std::pair<QString, QString>> rows(const KardexEntry& entry);
};

} // namespace korvel
