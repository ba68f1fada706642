#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QIcon>
#include <functional>
#include <optional>
#include <vector>

namespace korvel {

/**
 * A list whose rows are lines of text beside an icon, in a colour of their own or the view's, each row
 * formatted from what it shows only when a view first asks for it: a long list costs nothing per row
 * until the row is laid out or painted, and its rows arrive in one reset.
 */
class TextRowsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct Row
    {
        QString text;
        QIcon icon;
        /** Invalid: the view's own text colour. */
        QColor colour;
    };
    using Format = std::function<Row(int row)>;

    using QAbstractListModel::QAbstractListModel;

    /** Lists @p count rows, row i shown as @p format gives it, in place of what was listed. */
    void setRows(int count, Format format);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const Row& row(int row) const;

    Format _format;
    mutable std::vector<std::optional<Row>> _rows;
};

} // namespace korvel
