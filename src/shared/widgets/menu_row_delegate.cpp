/*
 * Lays out, paints and hit-tests list rows from the model's roles, and ties the ways of asking for
 * a row's menu to one callback. Painting works inwards from both ends: the tile takes the left,
 * the menu and then the badge take the right, and the texts get the width between. Painting and
 * mouse handling share menuArea(), so the sign and its click target stay together. A caller
 * connects the list with openRowMenusWith(), then builds a menu with newRowMenu(), fills it and
 * hands it to popUpRowMenu().
 */
#include "shared/widgets/menu_row_delegate.h"

#include "shared/widgets/artwork.h"
#include "shared/widgets/row_list.h"

#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace korvel {

namespace {

constexpr int Margin = 8;
constexpr int IconSize = 36;
constexpr int Spacing = 14;
constexpr int MenuWidth = 44;
constexpr int MenuHeight = 40;
/** The room above a section heading, between it and the section before. */
constexpr int HeadingGap = 8;

QFont withWeight(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

/** The colour named by @p role, or @p fallback when the model names none. */
QColor colourOf(const QModelIndex& index, int role, const QColor& fallback)
{
    const QString name = index.data(role).toString();
    return name.isEmpty() ? fallback : QColor(name);
}

} // namespace

// QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row 300 wide at x 0,
// right() is 299 and the area starts at 299 - 8 - 44 + 1 = 248, covers 248 to 291 and leaves the 8
// pixel margin.
QRect MenuRowDelegate::menuArea(const QRect& rowRect)
{
    return QRect(rowRect.right() - Margin - MenuWidth + 1, rowRect.center().y() - MenuHeight / 2, MenuWidth,
                 MenuHeight);
}

// The old menu is looked up by name among all descendants of the owner, so the name must belong to
// this row menu alone. deleteLater() keeps the old one alive until control is back in the event
// loop, which matters when the call comes from one of its own actions.
QMenu* MenuRowDelegate::newRowMenu(QWidget* owner, const QString& objectName)
{
    if (auto* old = owner->findChild<QMenu*>(objectName))
        old->deleteLater();
    auto* menu = new QMenu(owner);
    menu->setObjectName(objectName);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

// The menu must already hold at least one action, because front() is taken without a check.
// popup() returns at once and does not wait for a choice. visualRect() answers in viewport
// coordinates, so the viewport, not the list, maps the point to the screen.
void MenuRowDelegate::popUpRowMenu(QListView* list, const QModelIndex& index, QMenu* menu)
{
    list->setCurrentIndex(index);
    const QRect area = menuArea(list->visualRect(index));
    menu->popup(list->viewport()->mapToGlobal(area.bottomLeft()));
    // The keyboard lands on the first entry, so arrows and Enter work at once.
    menu->setActiveAction(menu->actions().front());
}

// Call it once per list: a second call adds further connections, and one click would then run the
// callback twice.
void MenuRowDelegate::openRowMenusWith(QListView* list, MenuRowDelegate* delegate, QObject* context,
                                       std::function<void(int)> open)
{
    // Without this policy the list does not emit customContextMenuRequested.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    openCurrentRowByKeys(list, open);
    connect(delegate, &MenuRowDelegate::menuClicked, context, open);
    connect(list, &QListView::customContextMenuRequested, context, [list, open](const QPoint& at) {
        // A right click below the last row finds no valid index and opens nothing.
        if (const QModelIndex index = list->indexAt(at); index.isValid())
            open(index.row());
    });
}

// The width stays 0 because the rows take their width from the view. With a line height of 18 the
// texts need 2 * 18 + 2 = 38, less than the menu's 40, so the row is 16 + 40 + 1 = 57 high. A line
// height of 20 needs 42 and gives 59.
QSize MenuRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics metrics(option.font);
    if (index.data(HeadingRole).toBool())
        return {0, metrics.height() + 2 * Margin + HeadingGap};
    const int texts = 2 * metrics.height() + 2;
    // One pixel below for the divider.
    return {0, 2 * Margin + std::max({IconSize, MenuHeight, texts}) + 1};
}

void MenuRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(HeadingRole).toBool()) {
        paintHeading(painter, option, index);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    // Leaves out the bottom pixel line, which belongs to the divider, so the tint does not cover
    // it.
    const QRect row = option.rect.adjusted(0, 0, 0, -1);
    if ((option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_Selected)) {
        QColor tint = palette.color(QPalette::Highlight);
        // Focus wins over selection: a row with both gets the stronger tint.
        tint.setAlpha(option.state & QStyle::State_HasFocus ? 40 : 20);
        painter->fillRect(row, tint);
    }
    // The divider depends on the next row: the last row has none, nor does a row just before a
    // heading.
    const QModelIndex next = index.siblingAtRow(index.row() + 1);
    if (next.isValid() && !next.data(HeadingRole).toBool()) {
        painter->setPen(palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }

    const QRect icon(row.left() + Margin, row.center().y() - IconSize / 2, IconSize, IconSize);
    QString letters = index.data(MonogramRole).toString();
    if (letters.isEmpty())
        letters = index.data(Qt::DisplayRole).toString();
    painter->drawPixmap(
        icon, monogramTile(letters, colourOf(index, MonogramColourRole, palette.color(_monogramFallback)), IconSize));

    // Measured from the full rectangle, not the shortened row, to match the area that
    // editorEvent() tests.
    const QRect menu = menuArea(option.rect);
    if (_menuShown) {
        QFont menuFont = option.font;
        menuFont.setPixelSize(20);
        painter->setFont(menuFont);
        // In the accent colour, as a flat button's text.
        painter->setPen(palette.color(QPalette::Highlight));
        painter->drawText(menu, Qt::AlignCenter, QStringLiteral("⋮"));
    }

    // Without a menu the badge may reach to the right margin. With the menu at 248 the limit is
    // 234; a badge 60 wide returns 234 - 60 - 14 = 160, and texts starting at 58 get 102 pixels. A
    // very narrow row is held at width 0 below.
    const int right = paintBadge(painter, option, index, _menuShown ? menu.left() - Spacing : row.right() - Margin);
    const int left = icon.right() + 1 + Spacing;
    paintTexts(painter, option, index, QRect(left, row.top(), std::max(0, right - left), row.height()));
    painter->restore();
}

// Leaves its own font and pen on the painter; paintTexts() sets both again before drawing. An
// empty badge takes no room, not even the spacing.
int MenuRowDelegate::paintBadge(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                int right)
{
    const QString badge = index.data(BadgeRole).toString();
    if (badge.isEmpty())
        return right;
    const QFont bold = withWeight(option.font, QFont::ExtraBold);
    const int width = QFontMetrics(bold).horizontalAdvance(badge);
    painter->setFont(bold);
    painter->setPen(colourOf(index, BadgeColourRole, option.palette.color(QPalette::Text)));
    painter->drawText(QRect(right - width, option.rect.top(), width, option.rect.height() - 1),
                      Qt::AlignVCenter | Qt::AlignRight, badge);
    return right - width - Spacing;
}

void MenuRowDelegate::paintTexts(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                 const QRect& area)
{
    const QFont titleFont = withWeight(option.font, QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(option.font);
    const QString subtitle = index.data(SubtitleRole).toString();
    // A row without a second line centres its title.
    const int textHeight = titleMetrics.height() + (subtitle.isEmpty() ? 0 : 2 + subtitleMetrics.height());
    const int top = area.center().y() - textHeight / 2;
    painter->setFont(titleFont);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(area.left(), top, area.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width()));
    painter->setFont(option.font);
    painter->setPen(colourOf(index, SubtitleColourRole, option.palette.color(QPalette::PlaceholderText)));
    painter->drawText(QRect(area.left(), top + titleMetrics.height() + 2, area.width(), subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      subtitleMetrics.elidedText(subtitle, Qt::ElideRight, area.width()));
}

void MenuRowDelegate::paintHeading(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    painter->save();
    painter->setFont(withWeight(option.font, QFont::Bold));
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    // The gap is cut from the top alone, so the text sits nearer to the rows below it than to the
    // section above.
    const QRect area = option.rect.adjusted(Margin, HeadingGap, -Margin, 0);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(painter->font())
                          .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width()));
    painter->restore();
}

// Reports the menu on release of the left button and returns true to mark the event as handled.
// Other events, headings and rows without a menu go to the base class.
bool MenuRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool onMenu = menuArea(option.rect).contains(mouse->position().toPoint());
        if (_menuShown && !index.data(HeadingRole).toBool() && mouse->button() == Qt::LeftButton && onMenu) {
            Q_EMIT menuClicked(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace korvel
