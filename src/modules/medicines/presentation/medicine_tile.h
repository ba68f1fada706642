#pragma once

#include "repositories/medicine_repository.h"

#include <QFrame>
#include <QList>

class QPushButton;

namespace korvel {

class MedicineBatchRow;

/**
 * One medicine of the list: a framed row with its display name and "<n> lotes · <total> <unit>" that
 * opens (click, Enter or Space on it) to show its lots, earliest expiry first, or "Sin lotes
 * registrados.".
 */
class MedicineTile : public QFrame
{
    Q_OBJECT

public:
    /** @p today: the start of the current local day; @p canToggle: the lot buttons are shown. */
    MedicineTile(const MedicineWithBatches& medicine, const QDateTime& today, bool canToggle, bool expanded,
                 QWidget* parent = nullptr);

    const MedicineWithBatches& medicine() const { return _medicine; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    /** The row's focusable parts in Tab order: the header, then the lot buttons while open. */
    QList<QWidget*> focusChain() const;

Q_SIGNALS:
    void expandedChanged(const QString& productId, bool expanded);
    void toggleRequested(const MedicineBatch& batch);

private:
    MedicineWithBatches _medicine;
    QPushButton* _header;
    QWidget* _body;
    QList<MedicineBatchRow*> _rows;
};

} // namespace korvel
