/*
 * Feeds the layaways list from two separately loaded sets: the layaways with their clients, and
 * the receivables keyed by layaway id. data() joins them when a row is asked for, so the sets may
 * arrive in either order, and an open row shows its total until its balance is known. Each setter
 * tells the views what changed, keeping to in-place updates where the rows are the same.
 */
#include "modules/layaways/presentation/layaway_list_model.h"

#include "korvel_register_shared/money.h"
#include "shared/widgets/menu_row_delegate.h"

namespace korvel {

namespace {

/** The colour of a status, or empty for the muted colour. */
QString statusColour(const QString& status)
{
    // The same colours and labels are written out again for the layaway tile, so a change to a
    // status has to be made in both places.
    if (status == u"open")
        return QStringLiteral("#EF6C00");
    if (status == u"paid")
        return QStringLiteral("#2E7D32");
    if (status == u"delivered")
        return QStringLiteral("#1565C0");
    return {};
}

QString subtitleOf(const Layaway& layaway)
{
    QString text
        = LayawayListModel::statusLabel(layaway.status) + QStringLiteral(" · ") + Money::format(layaway.totalCents);
    // Converted to local time before the day is cut out, or the day could be off: at UTC-6, a due
    // time of 02:00 UTC on the 14th reads as the 13th.
    if (layaway.dueAt)
        text += QStringLiteral(" · vence ") + layaway.dueAt->toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
    return text;
}

bool sameIds(const std::vector<LayawayWithClient>& a, const std::vector<LayawayWithClient>& b)
{
    // This form of std::equal takes both ends, so lists of different length compare unequal. Order
    // counts too: A, B against B, A is a different list.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.layaway.id == y.layaway.id; });
}

} // namespace

QString LayawayListModel::statusLabel(const QString& status)
{
    if (status == u"open")
        return QStringLiteral("Pendiente");
    if (status == u"paid")
        return QStringLiteral("Liquidado");
    if (status == u"delivered")
        return QStringLiteral("Entregado");
    // Any status other than the three above reads as cancelled, not just one particular value.
    return QStringLiteral("Cancelado");
}

int LayawayListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: by the model convention, a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_layaways.size());
}

QVariant LayawayListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LayawayWithClient& entry = _layaways[size_t(index.row())];
    const Layaway& layaway = entry.layaway;
    switch (role) {
    case Qt::DisplayRole:
        return QString(layaway.folio + QStringLiteral(" · ") + entry.client.name);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return QString(QStringLiteral("Opciones de ") + layaway.folio + QStringLiteral(" de ") + entry.client.name);
    case MenuRowDelegate::SubtitleRole:
        return subtitleOf(layaway);
    case MenuRowDelegate::SubtitleColourRole:
    // Subtitle and monogram share one colour; for a cancelled layaway it is an empty string, which
    // stands for the muted colour.
    case MenuRowDelegate::MonogramColourRole:
        return statusColour(layaway.status);
    case MenuRowDelegate::BadgeRole:
        return balanceText(layaway);
    case MenuRowDelegate::MonogramRole:
        return QStringLiteral("A");
    case LayawayIdRole:
        return layaway.id;
    default:
        return {};
    }
}

QString LayawayListModel::balanceText(const Layaway& layaway) const
{
    if (layaway.status != u"open")
        return {};
    // Until the receivable is read (or when it is missing) the total stands for what is owed.
    const auto receivable = _receivables.constFind(layaway.id);
    const qint64 owed = receivable == _receivables.constEnd() ? layaway.totalCents : receivable->balanceCents;
    return QStringLiteral("Saldo ") + Money::format(owed);
}

void LayawayListModel::setLayaways(std::vector<LayawayWithClient> layaways)
{
    // Compared before the move, while both lists still hold their rows. Only ids are compared, so
    // a changed status or total goes through the in-place path and still repaints.
    if (sameIds(layaways, _layaways)) {
        _layaways = std::move(layaways);
        // With no rows, the last index would be row -1, which is not a valid range to announce.
        if (!_layaways.empty())
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    _layaways = std::move(layaways);
    endResetModel();
}

void LayawayListModel::setOpenReceivables(const std::vector<Receivable>& receivables)
{
    // The new set replaces the old one entirely; a layaway absent from it goes back to showing its
    // total. If two receivables share a source id, the later one is kept.
    _receivables.clear();
    for (const Receivable& receivable : receivables)
        _receivables.insert(receivable.sourceId, receivable);
    if (!_layaways.empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {MenuRowDelegate::BadgeRole});
}

// The row must exist: the lookup is bounds-checked and throws on a bad one, including -1.
std::optional<Receivable> LayawayListModel::receivable(int row) const
{
    const Layaway& entry = layaway(row);
    const auto found = _receivables.constFind(entry.id);
    // The status is tested as well because the hash can still hold a receivable from before the
    // layaway stopped being open.
    if (entry.status != u"open" || found == _receivables.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace korvel
