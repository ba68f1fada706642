#pragma once

#include "database/tables/medicine_batches_table.h"

#include <QDateTime>
#include <QWidget>

class QPushButton;

namespace korvel {

/**
 * One lot of an opened medicine tile: a dot in the colour of its state, "Lote <number>", its expiry and
 * state, its quantity with the unit and, for a user who receives inventory, the button that marks it
 * defective or releases it.
 */
class MedicineBatchRow : public QWidget
{
    Q_OBJECT

public:
    /** @p today: the start of the current local day. */
    MedicineBatchRow(const MedicineBatch& batch, const QString& unit, const QDateTime& today, bool canToggle,
                     QWidget* parent = nullptr);

    const MedicineBatch& batch() const { return _batch; }
    /** The defective toggle, or nullptr without the permission. */
    QPushButton* toggleButton() const { return _toggle; }

Q_SIGNALS:
    void toggleRequested(const MedicineBatch& batch);

private:
    MedicineBatch _batch;
    QPushButton* _toggle = nullptr;
};

} // namespace korvel
