/*
 * Paints a ticket line as one row, with texts at the left and quantity, amount and buttons at the
 * right, and reports which part of it was clicked. The buttons are only drawn, not widgets:
 * painting and hit testing both compute the same columns from the row's rectangle, so a change to
 * the column layout moves both together. Texts and the selected mark come ready from the model's
 * roles. A click is only emitted as a signal with the row and the part; the delegate changes no
 * data itself.
 */
#include "modules/sales/presentation/ticket_item_delegate.h"

#include "modules/sales/presentation/ticket_items_model.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace korvel {

namespace {

constexpr int ButtonWidth = 34;
constexpr int QuantityWidth = 96;
constexpr int AmountWidth = 120;
constexpr int Margin = 8;

/** The columns of a row, from the right edge inwards. */
struct Columns
{
    QRect remove;
    QRect amount;
    QRect plus;
    QRect quantity;
    QRect minus;
    QRect name;

    // Hands out fixed widths from the right edge, and the name gets what is left. In a row 600
    // wide starting at x = 0, remove covers 558 to 591, amount 434 to 553, plus 396 to 429,
    // quantity 296 to 391, minus 258 to 291 and the name 8 to 252.
    explicit Columns(const QRect& rect)
    {
        const int top = rect.top();
        const int height = rect.height();
        int right = rect.right() - Margin;
        auto take = [&](int width) {
            // QRect::right() is the last pixel inside the rectangle, hence the + 1. The 4 pixels
            // then skipped belong to no column, so a click there hits nothing.
            QRect column(right - width + 1, top, width, height);
            right -= width + 4;
            return column;
        };
        remove = take(ButtonWidth);
        amount = take(AmountWidth);
        plus = take(ButtonWidth);
        quantity = take(QuantityWidth);
        minus = take(ButtonWidth);
        // In a row 355 pixels wide or less nothing remains for the name; its width then stays 0
        // instead of going negative.
        name = QRect(rect.left() + Margin, top, std::max(0, right - rect.left() - Margin), height);
    }
};

void drawButton(QPainter* painter, const QRect& column, const QString& sign, const QPalette& palette)
{
    // The drawn box is 26 pixels square, while the clickable column is 34 wide and as high as the
    // row, so a press slightly beside the box still counts.
    const QRect box(column.center().x() - 13, column.center().y() - 13, 26, 26);
    painter->setPen(palette.color(QPalette::Mid));
    painter->setBrush(palette.color(QPalette::Button));
    painter->drawRoundedRect(box, 5, 5);
    painter->setPen(palette.color(QPalette::ButtonText));
    painter->drawText(box, Qt::AlignCenter, sign);
}

} // namespace

void TicketItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view paints its rows with one painter, so the pens, brushes and fonts set here must be
    // undone before the next row.
    painter->save();
    const QPalette& palette = option.palette;
    // The tint follows the model's own selected role, not the view's selection state. It is
    // painted first, and nearly transparent, so that the texts stay readable on top.
    if (index.data(TicketItemsModel::SelectedRole).toBool()) {
        QColor tint = palette.color(QPalette::Highlight);
        tint.setAlpha(40);
        painter->fillRect(option.rect, tint);
    }
    painter->setPen(palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    const Columns columns(option.rect);
    QFont bold = option.font;
    bold.setBold(true);
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics smallMetrics(small);

    const QString note = index.data(TicketItemsModel::NoteRole).toString();
    // y walks down the text lines, each one font height plus 1 pixel below the last; sizeHint must
    // reserve enough for them.
    int y = option.rect.top() + 6;
    painter->setFont(bold);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(
        QRect(columns.name.left(), y, columns.name.width(), boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        boldMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, columns.name.width()));
    y += boldMetrics.height() + 1;
    painter->setFont(small);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(QRect(columns.name.left(), y, columns.name.width(), smallMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(TicketItemsModel::UnitPriceTextRole).toString());
    if (!note.isEmpty()) {
        y += smallMetrics.height() + 1;
        QFont smallBold = small;
        smallBold.setBold(true);
        painter->setFont(smallBold);
        painter->setPen(QColor(0xB4, 0x53, 0x09));
        painter->drawText(QRect(columns.name.left(), y, columns.name.width(), smallMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(note, Qt::ElideRight, columns.name.width()));
    }

    drawButton(painter, columns.minus, QStringLiteral("−"), palette);
    drawButton(painter, columns.plus, QStringLiteral("+"), palette);
    drawButton(painter, columns.remove, QStringLiteral("✕"), palette);
    // The text lines left a smaller font and drawButton its own pen, so both are set again for the
    // quantity and the amount.
    painter->setFont(bold);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(columns.quantity, Qt::AlignCenter, index.data(TicketItemsModel::QuantityTextRole).toString());
    painter->drawText(columns.amount, Qt::AlignRight | Qt::AlignVCenter,
                      index.data(TicketItemsModel::AmountTextRole).toString());
    painter->restore();
}

QSize TicketItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics metrics(option.font);
    const bool hasNote = !index.data(TicketItemsModel::NoteRole).toString().isEmpty();
    // Two text lines, or three with a note, plus 16 pixels for the top offset, the gaps and the
    // bottom. With a font 18 high that is 52 or 70, so a row's height changes when its note comes
    // or goes.
    return {400, metrics.height() * (hasNote ? 3 : 2) + 16};
}

// The point must be in the same coordinates as the rectangle. The quantity, the amount and the
// gaps give None.
TicketItemDelegate::Part TicketItemDelegate::partAt(const QRect& rect, const QPoint& point)
{
    const Columns columns(rect);
    if (columns.minus.contains(point))
        return Part::Minus;
    if (columns.plus.contains(point))
        return Part::Plus;
    if (columns.remove.contains(point))
        return Part::Remove;
    if (columns.name.contains(point))
        return Part::Name;
    return Part::None;
}

bool TicketItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // The view hands on the release of a click, but of a double click only the double click itself (not its
    // release): on the + and - buttons that is the second press, and it counts like the first.
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (release || event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const Part part = partAt(option.rect, mouse->position().toPoint());
            // A double click on the name or the remove button is not reported again, because the
            // release of its first click already was. Two quick presses on + therefore emit twice,
            // but on remove once.
            if (part != Part::None && (release || part == Part::Minus || part == Part::Plus)) {
                Q_EMIT partClicked(index.row(), part);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace korvel
