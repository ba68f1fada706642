/*
 * Draws a search result as two lines of text on the left and a price on the right, working only
 * from the model's roles and the rectangle it is given. Space is shared out by priority: the price
 * is measured first, the title gets what remains, and on the second line the stock is measured
 * before the details are shortened. Every row has the same fixed height, so the text never affects
 * the layout.
 */
#include "modules/sales/presentation/product_match_delegate.h"

#include "modules/sales/presentation/product_match_list_model.h"
#include "shared/widgets/row_fonts.h"

#include <QPainter>

namespace korvel {

namespace {

constexpr int HorizontalMargin = 6;
constexpr int Spacing = 12;
constexpr int DetailPixels = 11;
// QColor built from a plain RGB number ignores the alpha byte, so these colours are opaque.
const QColor mutedColour(0x64748b);
const QColor warningColour(0xb45309);

} // namespace

QSize ProductMatchDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The width of 0 asks for no particular width; paint() fits the texts to the rectangle the
    // view hands it.
    return {0, RowHeight};
}

void ProductMatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses the same painter for other rows, so the font and pen changed below are put
    // back by restore() at the end.
    painter->save();
    // The texts are inset, which leaves 40 of the 44 pixels of height; the hover tint below fills
    // the whole rectangle.
    const QRect row = option.rect.adjusted(HorizontalMargin, 2, -HorizontalMargin, -2);
    if (option.state & QStyle::State_MouseOver) {
        QColor tint = option.palette.color(QPalette::Highlight);
        tint.setAlpha(20);
        painter->fillRect(option.rect, tint);
    }

    const QFont priceFont = fontWithWeight(option.font, QFont::Bold);
    const QString price = index.data(ProductMatchListModel::PriceRole).toString();
    const int priceWidth = QFontMetrics(priceFont).horizontalAdvance(price);
    painter->setFont(priceFont);
    painter->setPen(option.palette.color(QPalette::Text));
    // QRect::right() is left + width - 1, hence the + 1. With right at 293 and a price 50 wide,
    // the box starts at 244 and ends exactly on 293.
    painter->drawText(QRect(row.right() - priceWidth + 1, row.top(), priceWidth, row.height()),
                      Qt::AlignRight | Qt::AlignVCenter, price);

    // A row 288 wide with a price of 50 leaves 288 - 50 - 12 = 226 for the texts. The floor of 0
    // covers a row narrower than its price.
    const int textsWidth = std::max(0, row.width() - priceWidth - Spacing);
    const QFont titleFont = fontWithWeight(option.font, QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    const QFont detailFont = fontWithPixelSize(option.font, DetailPixels);
    const QFontMetrics detailMetrics(detailFont);
    // Centres the two lines as one block, so the detail line can start right below the title.
    const int top = row.center().y() - (titleMetrics.height() + detailMetrics.height()) / 2;
    painter->setFont(titleFont);
    painter->drawText(QRect(row.left(), top, textsWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textsWidth));

    // The stock keeps its room; the details give way with an ellipsis.
    const QRect detailLine(row.left(), top + titleMetrics.height(), textsWidth, detailMetrics.height());
    const QString stock = index.data(ProductMatchListModel::StockRole).toString();
    const bool warning = index.data(ProductMatchListModel::StockWarningRole).toBool();
    const QFont stockFont = warning ? fontWithWeight(detailFont, QFont::Bold) : detailFont;
    // Measured in the font it is drawn with, since the bold warning text is wider than the normal
    // one.
    const int stockWidth = stock.isEmpty() ? 0 : QFontMetrics(stockFont).horizontalAdvance(stock);
    const int detailsWidth = std::max(0, detailLine.width() - (stock.isEmpty() ? 0 : stockWidth + Spacing / 2));
    const QString details = detailMetrics.elidedText(index.data(ProductMatchListModel::DetailsRole).toString(),
                                                     Qt::ElideRight, detailsWidth);
    painter->setFont(detailFont);
    painter->setPen(mutedColour);
    painter->drawText(QRect(detailLine.left(), detailLine.top(), detailsWidth, detailLine.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, details);
    if (!stock.isEmpty()) {
        // The stock follows the details as drawn, after any ellipsis, rather than sitting in a
        // fixed column. With 226 of width and a stock of 60, the details get at most 226 - 66 =
        // 160, so the stock still ends inside the line.
        const int left = detailLine.left() + detailMetrics.horizontalAdvance(details) + Spacing / 2;
        painter->setFont(stockFont);
        painter->setPen(warning ? warningColour : mutedColour);
        painter->drawText(QRect(left, detailLine.top(), stockWidth, detailLine.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, stock);
    }
    painter->restore();
}

} // namespace korvel
