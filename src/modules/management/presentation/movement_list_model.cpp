/*
 * Formats movement entries into finished rows when they are set and serves those strings through
 * Qt's model roles. setEntries() builds each row with MovementKind inside a model reset, so data()
 * and rowAt() only look up stored text and colour.
 */
#include "modules/management/presentation/movement_list_model.h"

#include "modules/management/presentation/movement_kind.h"

#include <QStringList>

namespace korvel {

namespace {

MovementListModel::Row shownRow(const MovementEntry& entry)
{
    const MovementKind kind = MovementKind::of(entry);
    const bool named = entry.productName && !entry.productName->isEmpty();
    QStringList parts;
    // Without a product name the label is already the title, so it is left out of the subtitle.
    if (named)
        parts << kind.label;
    parts << kind.detail(entry) << entry.categoryName.value_or(QString()) << entry.userName.value_or(QString())
          << entry.log.createdAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    // Null and empty strings compare equal in Qt, so this drops both and the join leaves no
    // doubled separators.
    parts.removeAll(QString());
    return {.title = named ? *entry.productName : kind.label,
            .subtitle = parts.join(QStringLiteral(" · ")),
            .amount = kind.amount(entry),
            .colour = kind.colour};
}

} // namespace

void MovementListModel::setEntries(const std::vector<MovementEntry>& entries)
{
    beginResetModel();
    _rows.clear();
    _rows.reserve(entries.size());
    for (const MovementEntry& entry : entries)
        _rows.push_back(shownRow(entry));
    endResetModel();
}

int MovementListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant MovementListModel::data(const QModelIndex& index, int role) const
{
    // rowAt() does no range check, so it has to be done here.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        return row.amount.isEmpty()
            ? QString(row.title + QStringLiteral(" · ") + row.subtitle)
            : QString(row.title + QStringLiteral(" · ") + row.subtitle + QStringLiteral(" · ") + row.amount);
    case SubtitleRole:
        return row.subtitle;
    case AmountRole:
        return row.amount;
    case ColourRole:
        return row.colour;
    default:
        return {};
    }
}

} // namespace korvel
