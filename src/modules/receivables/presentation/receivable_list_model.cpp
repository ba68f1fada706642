/*
 * Feeds a list view with clients' receivables, answering the roles that MenuRowDelegate draws as
 * well as the usual text roles. setReceivables takes each new list and tells the view either that
 * row contents changed or that everything was reset, depending on whether the same receivables are
 * still in the same places.
 */
#include "modules/receivables/presentation/receivable_list_model.h"

#include "korvel_register_shared/money.h"
#include "shared/widgets/menu_row_delegate.h"

#include <QColor>
#include <algorithm>

namespace korvel {

namespace {

QString subtitleOf(const Receivable& receivable)
{
    QString text = receivable.description;
    if (receivable.dueAt)
        text += QStringLiteral(" · vence ") + receivable.dueAt->toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
    return text;
}

// Order counts too: the same ids in another order are not equal. Lists of different length compare
// as unequal without reading past the shorter one.
bool sameIds(const std::vector<ClientReceivable>& a, const std::vector<ClientReceivable>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ClientReceivable& x, const ClientReceivable& y) {
        return x.receivable.id == y.receivable.id;
    });
}

} // namespace

QColor ReceivableListModel::owedColour()
{
    return QColor(0xEF6C00);
}

int ReceivableListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ReceivableListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ClientReceivable& row = _rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.client.name;
    case MenuRowDelegate::SubtitleRole:
        return subtitleOf(row.receivable);
    case MenuRowDelegate::BadgeRole:
        return Money::format(row.receivable.balanceCents);
    case MenuRowDelegate::BadgeColourRole:
    case MenuRowDelegate::MonogramColourRole:
        return owedColour().name();
    case MenuRowDelegate::MonogramRole:
        return QStringLiteral("$");
    default:
        return {};
    }
}

void ReceivableListModel::setReceivables(std::vector<ClientReceivable> receivables)
{
    if (sameIds(receivables, _rows)) {
        // Equal ids do not mean equal rows, as a balance or name may have changed, so the new data
        // is taken anyway. Without a reset, views keep their selection and scroll position.
        _rows = std::move(receivables);
        if (!_rows.empty())
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    _rows = std::move(receivables);
    endResetModel();
}

} // namespace korvel
