#pragma once

#include "repositories/medicine_repository.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <vector>

namespace korvel {

/**
 * The rows of the medicines list: each medicine ("<n> lotes · <total> <unit>" under its name) and, while
 * it is open, its lots earliest expiry first (or "Sin lotes registrados."). Holds only values for
 * MedicineRowDelegate to paint, so a pharmacy's thousands of medicines cost no more widgets than three.
 */
class MedicineListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Kind
    {
        Medicine,
        Lot,
        NoLots,
    };

    enum Role
    {
        KindRole = Qt::UserRole + 60,
        SubtitleRole,
        /** Whether a medicine row is open. */
        ExpandedRole,
        /** A lot's quantity with its unit. */
        QuantityRole,
        /** The colour of a lot's state dot. */
        StateColourRole,
        /** "Marcar lote defectuoso" or "Liberar lote", empty without the permission. */
        ToggleRole,
        /** "tile:<product id>" or "lot:<lot id>": the row found again after the list redraws. */
        KeyRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /**
     * Shows @p medicines as they stand on the day that starts at @p today; @p canToggle: lots offer to be
     * marked defective or released.
     */
    void setMedicines(std::vector<MedicineWithBatches> medicines, const QDateTime& today, bool canToggle);
    const std::vector<MedicineWithBatches>& medicines() const { return _medicines; }

    Kind kind(int row) const { return _rows.at(size_t(row)).kind; }
    const MedicineWithBatches& medicine(int row) const { return _medicines.at(size_t(_rows.at(size_t(row)).medicine)); }
    /** The lot of a Lot row. */
    const MedicineBatch& batch(int row) const;
    /** The row whose KeyRole is @p key, or -1. */
    int rowOf(const QString& key) const;

    bool isExpanded(const QString& productId) const { return _expanded.contains(productId); }
    /** Opens or closes the medicine @p productId; its lot rows come or go. Remembered across redraws. */
    void setExpanded(const QString& productId, bool expanded);

private:
    struct Row
    {
        Kind kind;
        int medicine;
        /** The lot's place among the medicine's, for Lot rows. */
        int batch = -1;
    };

    void rebuildRows();
    QVariant medicineData(const MedicineWithBatches& medicine, int role) const;
    QVariant lotData(const MedicineWithBatches& medicine, const MedicineBatch& batch, int role) const;

    std::vector<MedicineWithBatches> _medicines;
    std::vector<Row> _rows;
    QSet<QString> _expanded;
    QDateTime _today;
    bool _canToggle = false;
};

} // namespace korvel
