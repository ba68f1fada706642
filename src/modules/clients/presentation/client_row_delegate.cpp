/*
 * Draws a client row directly with the painter and turns a click on its menu sign into a signal.
 * paint places the icon at the left and the menu sign and discount at the right, then gives the
 * two text lines the width that remains. menuArea is used by both paint and editorEvent, so the
 * spot that reacts is the spot where the sign is drawn. sizeHint uses the same measures, which
 * must stay in step with paint.
 */
#include "modules/clients/presentation/client_row_delegate.h"

#include "modules/clients/presentation/client_list_model.h"
#include "shared/widgets/artwork.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvel {

namespace {

constexpr int Margin = 8;
constexpr int IconSize = 36;
constexpr int Spacing = 14;
constexpr int MenuWidth = 44;
constexpr int MenuHeight = 40;

QFont withWeight(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

} // namespace

// QRect::right() is the last pixel inside the rectangle, hence the + 1. In a row from x = 0 with
// width 400, right() is 399 and the area starts at 348, covering 348 to 391 and leaving the 8
// pixel margin.
QRect ClientRowDelegate::menuArea(const QRect& rowRect)
{
    return QRect(rowRect.right() - Margin - MenuWidth + 1, rowRect.center().y() - MenuHeight / 2, MenuWidth,
                 MenuHeight);
}

QSize ClientRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The tallest of icon, menu area and two text lines sets the height. With a font height of 17
    // the texts need 36, the menu's 40 wins and the row is 57 high; with 20 the texts need 42 and
    // the row grows to 59.
    const QFontMetrics metrics(option.font);
    const int texts = 2 * metrics.height() + 2;
    // One pixel below for the divider.
    return {0, 2 * Margin + std::max({IconSize, MenuHeight, texts}) + 1};
}

void ClientRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The painter is shared with the other rows, so its font, pen and hints are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    // The bottom pixel is left out, so the tint does not cover the divider's line.
    const QRect row = option.rect.adjusted(0, 0, 0, -1);
    if ((option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_Selected)) {
        QColor tint = palette.color(QPalette::Highlight);
        // Both tints are faint: alpha 40 of 255 with the focus, 20 for a row that is selected
        // without it.
        tint.setAlpha(option.state & QStyle::State_HasFocus ? 40 : 20);
        painter->fillRect(row, tint);
    }
    // The last row has no divider, as nothing follows it.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }

    const QString name = index.data(Qt::DisplayRole).toString();
    const QRect icon(row.left() + Margin, row.center().y() - IconSize / 2, IconSize, IconSize);
    painter->drawPixmap(icon, monogramTile(name, palette.color(QPalette::Highlight), IconSize));

    const QRect menu = menuArea(option.rect);
    QFont menuFont = option.font;
    menuFont.setPixelSize(20);
    painter->setFont(menuFont);
    painter->setPen(palette.color(QPalette::ButtonText));
    painter->drawText(menu, Qt::AlignCenter, QStringLiteral("⋮"));

    // From here right is the edge that the remaining content must not cross. It moves left when a
    // discount is drawn.
    int right = menu.left() - Spacing;
    const QString discount = index.data(ClientListModel::DiscountRole).toString();
    if (!discount.isEmpty()) {
        const QFont bold = withWeight(option.font, QFont::Bold);
        // The width is measured in the bold font that draws the text; the regular font could give
        // too small a value and clip it.
        const int width = QFontMetrics(bold).horizontalAdvance(discount);
        painter->setFont(bold);
        painter->setPen(QColor(QStringLiteral("#2E7D32")));
        painter->drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                          discount);
        right -= width + Spacing;
    }

    const int left = icon.right() + 1 + Spacing;
    const QFont nameFont = withWeight(option.font, QFont::DemiBold);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics subtitleMetrics(option.font);
    const int textHeight = nameMetrics.height() + 2 + subtitleMetrics.height();
    const int top = row.center().y() - textHeight / 2;
    // With a row 400 wide and a discount 30 wide, right ends at 290 and left is 58, so the texts
    // get 232 pixels and are elided beyond that. In a very narrow row the difference can be
    // negative, and it is held at 0.
    const int width = std::max(0, right - left);
    painter->setFont(nameFont);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideRight, width));
    const QString colour = index.data(ClientListModel::SubtitleColourRole).toString();
    painter->setFont(option.font);
    // An empty colour means the row has no special one, so the palette's muted text colour is
    // used.
    painter->setPen(colour.isEmpty() ? palette.color(QPalette::PlaceholderText) : QColor(colour));
    painter->drawText(QRect(left, top + nameMetrics.height() + 2, width, subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      subtitleMetrics.elidedText(index.data(ClientListModel::SubtitleRole).toString(), Qt::ElideRight,
                                                 width));
    painter->restore();
}

bool ClientRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && menuArea(option.rect).contains(mouse->position().toPoint())) {
            Q_EMIT menuClicked(index.row());
            // Returning true marks the release as handled, so the base class does not see it.
            // Other buttons, other places and other events go on to the base class.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace korvel
