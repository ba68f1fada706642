#pragma once

#include "modules/sales_history/application/sales_page.h"
#include "modules/sales_history/presentation/sale_icons.h"

#include <QAbstractListModel>
#include <vector>

namespace korvel {

/**
 * The sales the history lists, newest first, with every text of a row formatted once when the answer
 * arrives: a view asks only for the rows it paints, so five hundred sales cost five hundred small records
 * rather than five hundred widgets.
 */
class SalesListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        SaleIdRole = Qt::UserRole + 1,
    };

    /** One row as shown: folio, articles, time and total over the payment icons and the details. */
    struct Row
    {
        QString saleId;
        QString folio;
        QString articles;
        QString time;
        QString total;
        bool cancelled = false;
        QList<SaleIcon> paymentIcons;
        /** "cashier · payment · dd/MM/yyyy HH:mm". */
        QString details;
    };

    using QAbstractListModel::QAbstractListModel;

    /** Lists @p page in place of what was listed. */
    void setPage(const SalesPage& page);
    const SalesPage& page() const { return _page; }

    const Row& rowAt(int row) const { return _rows[size_t(row)]; }
    /** The row of @p saleId, or -1. */
    int rowOf(const QString& saleId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    SalesPage _page;
    std::vector<Row> _rows;
};

} // namespace korvel
