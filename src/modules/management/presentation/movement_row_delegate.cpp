/*
 * Draws a movement row straight from the Row stored in MovementListModel, without going through
 * data(). paint() works inwards from both sides: the mark takes the left, the amount takes what it
 * needs on the right, and the title and subtitle share the width between. sizeHint() adds up the
 * same fonts and margins, so a change to either method must be carried to the other.
 */
#include "modules/management/presentation/movement_row_delegate.h"

#include "modules/management/presentation/movement_list_model.h"
#include "shared/widgets/row_fonts.h"

#include <QPainter>

namespace korvel {

namespace {

constexpr int HorizontalMargin = 12;
constexpr int VerticalMargin = 6;
constexpr int MarkSize = 10;
constexpr int Spacing = 8;
constexpr int LineSpacing = 2;
constexpr int SubtitlePixelSize = 12;

} // namespace

void MovementRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast fails for any other model, a proxy included, and the row is then left unpainted.
    const auto* model = qobject_cast<const MovementListModel*>(index.model());
    if (!model)
        return;
    const MovementListModel::Row& row = model->rowAt(index.row());
    const QPalette& palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QColor(138, 147, 163, 64));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    const QRect inner = option.rect.adjusted(HorizontalMargin, VerticalMargin, -HorizontalMargin, -VerticalMargin);
    painter->setPen(Qt::NoPen);
    painter->setBrush(row.colour);
    painter->drawEllipse(QRect(inner.left(), inner.center().y() - MarkSize / 2, MarkSize, MarkSize));

    // QRect::right() is the last pixel inside, so one is added to get the edge. With inner
    // starting at 12 and 300 wide the edge is 312; an amount 60 wide starts at 252 and the texts
    // must end at 244.
    int right = inner.right() + 1;
    if (!row.amount.isEmpty()) {
        const QFont amountFont = fontWithWeight(option.font, QFont::ExtraBold);
        const int width = QFontMetrics(amountFont).horizontalAdvance(row.amount);
        painter->setFont(amountFont);
        painter->setPen(row.colour);
        painter->drawText(QRect(right - width, inner.top(), width, inner.height()), Qt::AlignRight | Qt::AlignVCenter,
                          row.amount);
        right -= width + Spacing;
    }

    const int left = inner.left() + MarkSize + Spacing;
    // In a very narrow row the amount can pass the left edge of the texts; the width then stays at
    // 0 instead of going negative.
    const int width = std::max(0, right - left);
    const QFont title = fontWithWeight(option.font, QFont::Bold);
    const QFont subtitle = fontWithPixelSize(option.font, SubtitlePixelSize);
    const int titleHeight = QFontMetrics(title).height();
    const int subtitleHeight = QFontMetrics(subtitle).height();
    // Centres the two lines and the gap between them as one block.
    const int top = inner.top() + (inner.height() - titleHeight - LineSpacing - subtitleHeight) / 2;
    painter->setFont(title);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(QRect(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(row.title, Qt::ElideRight, width));
    painter->setFont(subtitle);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(QRect(left, top + titleHeight + LineSpacing, width, subtitleHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(subtitle).elidedText(row.subtitle, Qt::ElideRight, width));
    painter->restore();
}

QSize MovementRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int height = 2 * VerticalMargin + QFontMetrics(fontWithWeight(option.font, QFont::Bold)).height()
        + LineSpacing + QFontMetrics(fontWithPixelSize(option.font, SubtitlePixelSize)).height() + 1;
    // The width covers the margins alone, as long texts are elided to the row rather than widening
    // it.
    return {2 * HorizontalMargin, height};
}

} // namespace korvel
