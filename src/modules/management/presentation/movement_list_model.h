#pragma once

#include "repositories/movement_entry.h"

#include <QAbstractListModel>
#include <QColor>
#include <vector>

namespace korvel {

/**
 * The lines of "Movimientos", newest first, with every text formatted once when the answer arrives: a
 * view asks only for the rows it paints, so a long answer costs no widget per line.
 */
class MovementListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        SubtitleRole = Qt::UserRole + 1,
        AmountRole, ///< the amount on the right, empty when the line has none
        ColourRole, ///< the kind's colour, of the mark and the amount
    };

    /** One line as shown: a colour mark, the title over the subtitle and, for money lines, the amount. */
    struct Row
    {
        QString title;
        QString subtitle;
        QString amount;
        QColor colour;
    };

    using QAbstractListModel::QAbstractListModel;

    /** Lists @p entries in place of what was listed. */
    void setEntries(const std::vector<MovementEntry>& entries);
    const Row& rowAt(int row) const { return _rows[size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<Row> _rows;
};

} // namespace korvel
