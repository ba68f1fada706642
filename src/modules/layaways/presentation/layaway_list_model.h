#pragma once

#include "database/tables/receivables_table.h"
#include "repositories/layaway_repository.h"

#include <QAbstractListModel>
#include <QHash>
#include <optional>
#include <vector>

namespace korvel {

/**
 * The rows of the layaways list, newest first: folio and client, the status in its colour with the
 * total and due date, and while a layaway is open the balance of its receivable ("Saldo "). Holds only
 * values for MenuRowDelegate to paint, so the list costs the same whatever the shop's history.
 */
class LayawayListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        /** The layaway's id. */
        LayawayIdRole = Qt::UserRole + 40,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /**
     * Shows @p layaways. The same layaways in the same order are updated in place, so the current row
     * stays; any other list resets the rows.
     */
    void setLayaways(std::vector<LayawayWithClient> layaways);
    const std::vector<LayawayWithClient>& layaways() const { return _layaways; }
    const Layaway& layaway(int row) const { return _layaways.at(size_t(row)).layaway; }

    /** Takes the receivables of the open layaways; their balances replace the totals as what is owed. */
    void setOpenReceivables(const std::vector<Receivable>& receivables);
    /** The receivable of the layaway at @p row, while it is open and known. */
    std::optional<Receivable> receivable(int row) const;

    /** "Pendiente", "Liquidado", "Entregado" or "Cancelado". */
    static QString statusLabel(const QString& status);

private:
    QString balanceText(const Layaway& layaway) const;

    std::vector<LayawayWithClient> _layaways;
    /** By layaway id. */
    QHash<QString, Receivable> _receivables;
};

} // namespace korvel
