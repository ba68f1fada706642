#pragma once

#include "repositories/receivables_repository.h"

#include <QAbstractListModel>
#include <vector>

namespace korvel {

/**
 * The rows of "Cuentas por cobrar" for MenuRowDelegate: the client's name over the receivable's
 * description (and due date), the balance as the badge in the owed colour. Holds only values, so the list
 * costs the same whatever the number of clients who owe.
 */
class ReceivableListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /**
     * Shows @p receivables. The same receivables in the same order are updated in place, so the current
     * row stays; any other list resets the rows.
     */
    void setReceivables(std::vector<ClientReceivable> receivables);
    const ClientReceivable& receivable(int row) const { return _rows.at(size_t(row)); }

    /** The colour of what is owed. */
    static QColor owedColour();

private:
    std::vector<ClientReceivable> _rows;
};

} // namespace korvel
