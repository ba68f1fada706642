/*
 * Presents medicines and their lots as one flat list of rows. Each row holds positions into the
 * stored medicines, and data() follows them to produce texts and colours on demand. The set of
 * open product ids decides which medicines have lot rows beneath them. setMedicines replaces
 * everything under a model reset, while setExpanded inserts or removes one medicine's rows; both
 * must lay rows out in the same order, or views and stored rows would disagree.
 */
#include "modules/medicines/presentation/medicine_list_model.h"

#include "core/catalog/product_display.h"
#include "modules/medicines/application/medicine_batch_state.h"
#include "modules/medicines/application/medicine_list_texts.h"

namespace korvel {

int MedicineListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant MedicineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = _rows[size_t(index.row())];
    const MedicineWithBatches& medicine = _medicines[size_t(row.medicine)];
    if (role == KindRole)
        return int(row.kind);
    switch (row.kind) {
    case Kind::Medicine:
        return medicineData(medicine, role);
    case Kind::Lot:
        return lotData(medicine, medicine.batches[size_t(row.batch)], role);
    case Kind::NoLots:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QStringLiteral("Sin lotes registrados.");
        // A third key form besides those for tiles and lots, so the placeholder row can be found
        // again too.
        if (role == KeyRole)
            return QString(QStringLiteral("none:") + medicine.product.id);
        return {};
    }
    return {};
}

QVariant MedicineListModel::medicineData(const MedicineWithBatches& medicine, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ProductDisplayName::displayName(medicine.product);
    case SubtitleRole:
        return MedicineListTexts::medicineSubtitle(medicine);
    case ExpandedRole:
        return _expanded.contains(medicine.product.id);
    case KeyRole:
        return QString(QStringLiteral("tile:") + medicine.product.id);
    default:
        return {};
    }
}

QVariant MedicineListModel::lotData(const MedicineWithBatches& medicine, const MedicineBatch& batch, int role) const
{
    // Worked out on each request against the day given to setMedicines, so a lot does not turn
    // expired at midnight until that is called again.
    const MedicineBatchState state = medicineBatchState(batch, _today);
    switch (role) {
    case Qt::DisplayRole:
        return MedicineListTexts::batchTitle(batch);
    case Qt::AccessibleTextRole:
        return QString(MedicineListTexts::batchTitle(batch) + QStringLiteral(" · ")
                       + MedicineListTexts::batchSubtitle(batch, medicineBatchStateText(state)));
    case SubtitleRole:
        return MedicineListTexts::batchSubtitle(batch, medicineBatchStateText(state));
    case QuantityRole:
        return MedicineListTexts::quantityText(batch.quantity, medicine.product.unit);
    case StateColourRole:
        return medicineBatchStateColour(state);
    case ToggleRole:
        // An empty string, not an invalid value, tells the reader of this role that there is no
        // action to offer.
        if (!_canToggle)
            return QString();
        return batch.defective ? QStringLiteral("Liberar lote") : QStringLiteral("Marcar lote defectuoso");
    case KeyRole:
        return QString(QStringLiteral("lot:") + batch.id);
    default:
        return {};
    }
}

void MedicineListModel::setMedicines(std::vector<MedicineWithBatches> medicines, const QDateTime& today, bool canToggle)
{
    beginResetModel();
    _medicines = std::move(medicines);
    _today = today;
    _canToggle = canToggle;
    // Runs inside the reset and after the new medicines are in place, since rows are positions
    // into them. _expanded is not cleared, so a medicine that was open comes back open.
    rebuildRows();
    endResetModel();
}

const MedicineBatch& MedicineListModel::batch(int row) const
{
    const Row& entry = _rows.at(size_t(row));
    // For a row that is not a lot, batch is -1, which becomes a huge size_t, and at() throws
    // std::out_of_range instead of reading outside the vector.
    return _medicines.at(size_t(entry.medicine)).batches.at(size_t(entry.batch));
}

// Scans from the top and builds a key for each row it passes, so the cost grows with the number of
// visible rows.
int MedicineListModel::rowOf(const QString& key) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (data(index(row), KeyRole).toString() == key)
            return row;
    }
    return -1;
}

void MedicineListModel::setExpanded(const QString& productId, bool expanded)
{
    // Stops a repeated call, which would otherwise insert the same lot rows twice or erase rows
    // belonging to the next medicine.
    if (expanded == _expanded.contains(productId))
        return;
    if (expanded)
        _expanded.insert(productId);
    else
        _expanded.remove(productId);
    // Only the rows under this medicine come or go, so the current row and the scroll stay.
    const auto header = std::find_if(_rows.begin(), _rows.end(), [&](const Row& row) {
        return row.kind == Kind::Medicine && _medicines[size_t(row.medicine)].product.id == productId;
    });
    // The set is already updated, so a medicine not in the list now will appear open if a later
    // setMedicines brings it.
    if (header == _rows.end())
        return;
    const int at = int(header - _rows.begin());
    const MedicineWithBatches& medicine = _medicines[size_t(header->medicine)];
    const int medicineIndex = header->medicine;
    // A medicine without lots still takes one row, the placeholder. With the header at row 4 and
    // three lots, count is 3 and the rows that come or go are 5 to 7.
    const int count = medicine.batches.empty() ? 1 : int(medicine.batches.size());
    if (expanded) {
        // The announced range has to match what is inserted below, and the vector may change only
        // between the begin and end calls.
        beginInsertRows({}, at + 1, at + count);
        std::vector<Row> lots;
        if (medicine.batches.empty())
            lots.push_back({Kind::NoLots, medicineIndex});
        for (int i = 0; i < int(medicine.batches.size()); ++i)
            lots.push_back({Kind::Lot, medicineIndex, i});
        _rows.insert(_rows.begin() + at + 1, lots.begin(), lots.end());
        endInsertRows();
    } else {
        beginRemoveRows({}, at + 1, at + count);
        _rows.erase(_rows.begin() + at + 1, _rows.begin() + at + 1 + count);
        endRemoveRows();
    }
    // The header row stays but its open state has changed, so views are told to read that role
    // again. The position is still right because the changes happened below it.
    Q_EMIT dataChanged(index(at), index(at), {ExpandedRole});
}

// Sends no signals of its own, so it must run within a model reset.
void MedicineListModel::rebuildRows()
{
    _rows.clear();
    // Room for the headers alone; open medicines make the vector grow further.
    _rows.reserve(_medicines.size());
    for (int m = 0; m < int(_medicines.size()); ++m) {
        const MedicineWithBatches& medicine = _medicines[size_t(m)];
        _rows.push_back({Kind::Medicine, m});
        if (!_expanded.contains(medicine.product.id))
            continue;
        // Either the placeholder or the lots follow a header, not both: with no lots the loop
        // below does not run.
        if (medicine.batches.empty())
            _rows.push_back({Kind::NoLots, m});
        for (int b = 0; b < int(medicine.batches.size()); ++b)
            _rows.push_back({Kind::Lot, m, b});
    }
}

} // namespace korvel
