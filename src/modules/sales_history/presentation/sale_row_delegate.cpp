/*
 * Paints a row of the sales list in two lines and reports the height that they need. Both methods
 * derive their measures from the same constants and the same two fonts, so a change to the layout
 * in paint must be repeated in sizeHint, or rows are cut or gain a gap. The texts and icons come
 * ready from the model's row; the delegate only places, colours and shortens them.
 */
#include "modules/sales_history/presentation/sale_row_delegate.h"

#include "modules/sales_history/presentation/sales_list_model.h"
#include "shared/widgets/row_fonts.h"

#include <QPainter>
#include <array>

namespace korvel {

namespace {

constexpr int HorizontalMargin = 10;
constexpr int VerticalMargin = 6;
constexpr int LineSpacing = 2;
constexpr int ColumnSpacing = 6;
constexpr int IconSize = 14;
constexpr int IconSpacing = 3;
constexpr int DetailsPixelSize = 12;

/** The four columns of the first line, in the ratio 3 : 1 : 1 : 2. */
std::array<QRect, 4> columns(const QRect& line)
{
    constexpr int weights[] = {3, 1, 1, 2};
    // Four columns have three gaps; the lower bound keeps a very narrow row from giving negative
    // widths.
    const int free = std::max(0, line.width() - 3 * ColumnSpacing);
    std::array<QRect, 4> rects;
    int left = line.left();
    for (size_t i = 0; i < rects.size(); ++i) {
        // The last column takes what integer division leaves over. For a width of 190, free is
        // 172, the first three get 73, 24 and 24, and the last gets 51 instead of 49. The + 1 is
        // needed because QRect::right() is the last pixel inside.
        const int width = i + 1 == rects.size() ? line.right() + 1 - left : free * weights[i] / 7;
        rects[i] = QRect(left, line.top(), width, line.height());
        left += width + ColumnSpacing;
    }
    return rects;
}

} // namespace

void SaleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // An index of another model, such as a proxy, paints nothing. This return stands before
    // save(), so save and restore stay paired.
    const auto* model = qobject_cast<const SalesListModel*>(index.model());
    if (!model)
        return;
    const SalesListModel::Row& row = model->rowAt(index.row());
    const QPalette& palette = option.palette;
    painter->save();
    if (option.state & QStyle::State_Selected) {
        QColor tint = palette.color(QPalette::Highlight);
        // About 12 percent opacity, so the normal text colours stay readable on the selected row.
        tint.setAlpha(31);
        painter->fillRect(option.rect, tint);
    }
    painter->setPen(QColor(0, 0, 0, 25));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    const QRect inner = option.rect.adjusted(HorizontalMargin, VerticalMargin, -HorizontalMargin, -VerticalMargin);
    const QFont bold = fontWithWeight(option.font, QFont::Bold);
    const QFont small = fontWithPixelSize(option.font, DetailsPixelSize);
    const int firstHeight = QFontMetrics(bold).height();
    const auto [folio, articles, time, total] = columns(QRect(inner.left(), inner.top(), inner.width(), firstHeight));
    const QColor text = palette.color(QPalette::Text);
    const QColor muted = palette.color(QPalette::PlaceholderText);
    // Measures with the painter's current font, so setFont must come before the call or the text
    // is cut at the wrong place.
    const auto draw = [&](const QRect& rect, const QString& value, Qt::Alignment alignment) {
        painter->drawText(rect, alignment | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(value, Qt::ElideRight, rect.width()));
    };
    painter->setPen(text);
    painter->setFont(bold);
    draw(folio, row.folio, Qt::AlignLeft);
    painter->setFont(option.font);
    draw(articles, row.articles, Qt::AlignLeft);
    draw(time, row.time, Qt::AlignLeft);
    QFont totalFont = bold;
    totalFont.setStrikeOut(row.cancelled);
    painter->setFont(totalFont);
    painter->setPen(row.cancelled ? muted : text);
    draw(total, row.total, Qt::AlignRight);

    const int secondTop = inner.top() + firstHeight + LineSpacing;
    // The taller of icon and text sets the height, and icons are centred in it: at 18 pixels they
    // start 2 lower.
    const int secondHeight = std::max(IconSize, QFontMetrics(small).height());
    int left = inner.left();
    for (SaleIcon icon : row.paymentIcons) {
        painter->drawPixmap(QRect(left, secondTop + (secondHeight - IconSize) / 2, IconSize, IconSize),
                            saleIconPixmap(icon, IconSize));
        left += IconSize + IconSpacing;
    }
    painter->setFont(small);
    painter->setPen(muted);
    draw(QRect(left, secondTop, inner.right() + 1 - left, secondHeight), row.details, Qt::AlignLeft);
    painter->restore();
}

// The width is just the two margins, since paint fits its columns to whatever width it gets. The
// last pixel of the height is for the separator.
QSize SaleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int height = 2 * VerticalMargin + QFontMetrics(fontWithWeight(option.font, QFont::Bold)).height()
        + LineSpacing + std::max(IconSize, QFontMetrics(fontWithPixelSize(option.font, DetailsPixelSize)).height()) + 1;
    return {HorizontalMargin * 2, height};
}

} // namespace korvel
