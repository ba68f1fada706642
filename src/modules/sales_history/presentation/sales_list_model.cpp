/*
 * Turns a page of sales into finished text rows for a Qt list view. setPage runs shownRow on each
 * sale and keeps the page's order, so one row number fits both _rows and _page.sales. data and
 * rowAt read the stored strings, which stay as they are until the next setPage.
 */
#include "modules/sales_history/presentation/sales_list_model.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/money.h"
#include "repositories/sale_payment_label.h"

namespace korvel {

namespace {

SalesListModel::Row shownRow(const Sale& sale, const SalesPage& page)
{
    // A sale with no entry in page.articles shows "—", which keeps an unknown quantity apart from
    // a stored zero.
    const auto articles = page.articles.constFind(sale.id);
    const QString cashier = page.cashierNames.value(sale.userId);
    const QDateTime local = sale.createdAt.toLocalTime();
    return {.saleId = sale.id,
            .folio = sale.folio,
            .articles = articles == page.articles.cend() ? QStringLiteral("—") : formatQuantityValue(*articles),
            .time = local.toString(QStringLiteral("HH:mm")),
            .total = Money::format(sale.totalCents),
            .cancelled = sale.status == u"cancelled",
            .paymentIcons = historyPaymentIcons(sale.paymentType),
            .details = (cashier.isEmpty() ? QStringLiteral("—") : cashier) + QStringLiteral(" · ")
                + salePaymentLabel(sale) + QStringLiteral(" · ") + local.toString(QStringLiteral("dd/MM/yyyy HH:mm"))};
}

} // namespace

void SalesListModel::setPage(const SalesPage& page)
{
    // The reset invalidates the view's indexes, so a caller that wants the same sale current
    // afterwards has to look it up again with rowOf.
    beginResetModel();
    _page = page;
    _rows.clear();
    _rows.reserve(page.sales.size());
    for (const Sale& sale : page.sales)
        _rows.push_back(shownRow(sale, page));
    endResetModel();
}

int SalesListModel::rowOf(const QString& saleId) const
{
    for (size_t i = 0; i < _rows.size(); ++i) {
        if (_rows[i].saleId == saleId)
            return int(i);
    }
    return -1;
}

int SalesListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant SalesListModel::data(const QModelIndex& index, int role) const
{
    // This check has to precede rowAt, which indexes the vector without a bounds check.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.folio;
    case Qt::AccessibleTextRole:
        return QString(row.folio + QStringLiteral(" · ") + row.total + QStringLiteral(" · ") + row.details);
    case SaleIdRole:
        return row.saleId;
    default:
        return {};
    }
}

} // namespace korvel
