/*
 * Measures, paints and hit-tests the rows of a list in which a medicine row and the lot rows after
 * it look like one rounded card. The view asks sizeHint for a height, and paint then draws the
 * row's slice of the card before its content, reading texts and colours from the index's roles. No
 * state is kept between calls, so each row works out from the row after it whether the card ends
 * there. The margins in sizeHint have to match those used for painting. toggleArea serves both
 * painting and clicks, so the button reacts exactly where it is drawn.
 */
#include "modules/medicines/presentation/medicine_row_delegate.h"

#include "modules/medicines/presentation/medicine_list_model.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace korvel {

namespace {

using Kind = MedicineListModel::Kind;

/** The space between two medicine cards. */
constexpr int Gap = 8;
// The least height of a medicine's header, without the gap above it; sizeHint lets it grow for
// larger fonts.
constexpr int HeaderHeight = 52;
constexpr int Radius = 16;
constexpr int Inset = 16;
constexpr int LotInset = 12;
constexpr int ButtonHeight = 34;
/** Below the last row of an open card. */
constexpr int CardBottom = 6;

Kind kindOf(const QModelIndex& index)
{
    return Kind(index.data(MedicineListModel::KindRole).toInt());
}

// A row closes its card when the list stops after it or another medicine follows. A medicine with
// no rows under it therefore ends its own card and gets rounded corners at both top and bottom.
bool endsCard(const QModelIndex& index)
{
    const QModelIndex next = index.siblingAtRow(index.row() + 1);
    return !next.isValid() || kindOf(next) == Kind::Medicine;
}

QFont withWeight(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

// Fixed at 14 pixels whatever the list's font size. Both the button's width in toggleArea and its
// text in paintLot use this font, so the text fits the outline.
QFont buttonFont(const QFont& base)
{
    QFont font = withWeight(base, QFont::DemiBold);
    font.setPixelSize(14);
    return font;
}

/** Draws @p title over @p subtitle (muted), left-aligned in @p area and centred in its height. */
void paintTexts(QPainter* painter, const QStyleOptionViewItem& option, const QRect& area, const QFont& titleFont,
                const QString& title, const QString& subtitle)
{
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(option.font);
    // Both lines are centred as one block. With an area from y 8 to 59 and two lines of 20 pixels,
    // the centre is 33, so the title starts at 13 and the subtitle at 33.
    const int top = area.center().y() - (titleMetrics.height() + subtitleMetrics.height()) / 2;
    painter->setFont(titleFont);
    painter->setPen(option.palette.color(QPalette::Text));
    // Eliding to the area's width keeps a long name from running into whatever stands to its
    // right, the arrow or the quantity.
    painter->drawText(QRect(area.left(), top, area.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, area.width()));
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    painter->drawText(QRect(area.left(), top + titleMetrics.height(), area.width(), subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      subtitleMetrics.elidedText(subtitle, Qt::ElideRight, area.width()));
}

} // namespace

QSize MedicineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics metrics(option.font);
    // The extra space under a card goes to its last lot or "no lots" row. A closed medicine also
    // ends its card but gets none, because its header is already centred in its own height.
    const int bottom = endsCard(index) && kindOf(index) != Kind::Medicine ? CardBottom : 0;
    switch (kindOf(index)) {
    case Kind::Medicine:
        // The gap belongs to the medicine row's own height and is left unpainted by paintCard.
        // With a line height of 20 the result is 8 + max(52, 52) = 60; with 24 it is 8 + max(52,
        // 60) = 68.
        return {0, Gap + std::max(HeaderHeight, 2 * metrics.height() + 12)};
    case Kind::Lot:
        // The 8 is the 4 pixels that paintLot leaves above and below its content. With a line
        // height of 18 the row is 8 + 36 = 44 pixels, or 50 when it ends the card.
        return {0, 8 + std::max(ButtonHeight, 2 * metrics.height()) + bottom};
    case Kind::NoLots:
        return {0, 12 + metrics.height() + bottom};
    }
    return {};
}

QRect MedicineRowDelegate::toggleArea(const QRect& rowRect, const QFont& font, const QString& text)
{
    // Leaves 14 pixels on either side of the centred text.
    const int width = QFontMetrics(buttonFont(font)).horizontalAdvance(text) + 28;
    const int top = rowRect.top() + 4;
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row from x 0 to
    // 399 and a button 100 wide, the button covers 291 to 390. It keeps its height and its place
    // near the top even if a large font makes the row taller.
    return QRect(rowRect.right() - 1 - 8 - width + 1, top, width, ButtonHeight);
}

void MedicineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses one painter for many rows, so the pens, fonts and render hint set here must
    // not leak into the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Comes first because it fills the background that the texts are drawn on.
    paintCard(painter, option, index);
    switch (kindOf(index)) {
    case Kind::Medicine:
        paintMedicine(painter, option, index);
        break;
    case Kind::Lot:
        paintLot(painter, option, index);
        break;
    case Kind::NoLots: {
        const QRect text = option.rect.adjusted(Inset, 8, -Inset, 0);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(text.left(), text.top(), text.width(), QFontMetrics(option.font).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        break;
    }
    }
    painter->restore();
}

void MedicineRowDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The row's part of its medicine's card: the card runs on above and below unless it starts or ends here.
    const bool starts = kindOf(index) == Kind::Medicine;
    QRect row = option.rect;
    if (starts)
        row.setTop(row.top() + Gap);
    // Half a pixel inwards on each side puts the one-pixel outline on whole pixels and inside the
    // clip.
    QRectF card = QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5);
    // Pushes the rounded corners out of the clipped row, so only the straight sides show. For a
    // row at y 100 the top moves from 100.5 to 68.5 and its corners end at 84.5, well above the
    // clip. The bottom edge is treated the same way when the card goes on below.
    if (!starts)
        card.setTop(card.top() - 2 * Radius);
    if (!endsCard(index))
        card.setBottom(card.bottom() + 2 * Radius);
    painter->save();
    // Without the clip, the stretched card would paint over the neighbouring rows.
    painter->setClipRect(row);
    QPainterPath path;
    path.addRoundedRect(card, Radius, Radius);
    painter->fillPath(path, option.palette.color(QPalette::AlternateBase));
    if ((option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_Selected)) {
        QColor tint = option.palette.color(QPalette::Highlight);
        // A focused row gets the stronger tint; a row that is selected without focus gets half of
        // it.
        tint.setAlpha(option.state & QStyle::State_HasFocus ? 40 : 20);
        painter->fillPath(path, tint);
    }
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawPath(path);
    painter->restore();
}

void MedicineRowDelegate::paintMedicine(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QRect header = option.rect.adjusted(Inset, Gap, -Inset, 0);
    const bool open = index.data(MedicineListModel::ExpandedRole).toBool();
    const QString arrow = open ? QStringLiteral("▴") : QStringLiteral("▾");
    const int arrowWidth = QFontMetrics(option.font).horizontalAdvance(arrow);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(header.right() - arrowWidth, header.top(), arrowWidth, header.height()),
                      Qt::AlignRight | Qt::AlignVCenter, arrow);
    // The text area stops 8 pixels short of the arrow.
    paintTexts(painter, option, header.adjusted(0, 0, -arrowWidth - 8, 0), withWeight(option.font, QFont::Bold),
               index.data().toString(), index.data(MedicineListModel::SubtitleRole).toString());
    // The line parts the header from the rows below it and stops a pixel short of the card's
    // sides.
    if (open) {
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.left() + 1, option.rect.bottom(), option.rect.right() - 1, option.rect.bottom());
    }
}

void MedicineRowDelegate::paintLot(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Takes off the extra height that sizeHint gave the last row, so its content lines up like
    // that of the other lots.
    const int bottom = endsCard(index) ? CardBottom : 0;
    const QRect row = option.rect.adjusted(LotInset, 4, -8, -4 - bottom);
    // The row is filled from the right: button, quantity, then the texts in what remains. With the
    // button starting at 291, right becomes 279; a quantity 40 wide takes 239 to 278, and the
    // texts must end before 227.
    int right = row.right();
    const QString toggle = index.data(MedicineListModel::ToggleRole).toString();
    // An empty text means the lot has no button, and the quantity then moves to the right edge.
    if (!toggle.isEmpty()) {
        const QRect button = toggleArea(option.rect, option.font, toggle);
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter->setFont(buttonFont(option.font));
        painter->setPen(option.palette.color(QPalette::ButtonText));
        painter->drawText(button, Qt::AlignCenter, toggle);
        right = button.left() - 12;
    }
    const QFont bold = withWeight(option.font, QFont::Bold);
    const QString quantity = index.data(MedicineListModel::QuantityRole).toString();
    const int quantityWidth = QFontMetrics(bold).horizontalAdvance(quantity);
    painter->setFont(bold);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(right - quantityWidth, row.top(), quantityWidth, row.height()),
                      Qt::AlignRight | Qt::AlignVCenter, quantity);
    right -= quantityWidth + 12;

    QFont dotFont = option.font;
    dotFont.setPixelSize(14);
    const int dotWidth = QFontMetrics(dotFont).horizontalAdvance(QStringLiteral("●"));
    painter->setFont(dotFont);
    painter->setPen(QColor(index.data(MedicineListModel::StateColourRole).toString()));
    painter->drawText(QRect(row.left(), row.top(), dotWidth, row.height()), Qt::AlignCenter, QStringLiteral("●"));
    const int left = row.left() + dotWidth + 12;
    // In a very narrow list the button and quantity can use up the row; the width then stops at 0
    // instead of going negative.
    paintTexts(painter, option, QRect(left, row.top(), std::max(0, right - left), row.height()), option.font,
               index.data().toString(), index.data(MedicineListModel::SubtitleRole).toString());
}

bool MedicineRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint();
            const QString toggle = index.data(MedicineListModel::ToggleRole).toString();
            // The whole row counts, including the gap above the card. Returning true right after
            // the signal matters, since the receiver may change the model and index may no longer
            // be valid.
            if (kindOf(index) == Kind::Medicine) {
                Q_EMIT medicineClicked(index.row());
                return true;
            }
            // Uses the same rectangle, font and text as paintLot. A click elsewhere on a lot goes
            // on to the base class and sends no signal.
            if (kindOf(index) == Kind::Lot && !toggle.isEmpty()
                && toggleArea(option.rect, option.font, toggle).contains(at)) {
                Q_EMIT toggleClicked(index.row());
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace korvel
