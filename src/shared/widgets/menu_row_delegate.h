#pragma once

#include <QPalette>
#include <QStyledItemDelegate>
#include <functional>

class QListView;
class QMenu;

namespace korvel {

/**
 * Paints one row of a long list whose rows each have a menu: a monogram tile, a title over a second
 * line, an optional badge on the right and the "⋮" of the row's menu, with a divider under every row but
 * the last; the current row of a focused list on a tinted background. Rows marked as headings are painted
 * as the title of the rows under them. The model answers the title as
 * Qt::DisplayRole and the rest through the roles below. A click on the "⋮" is reported by row.
 *
 * One delegate paints every row, so a list of thousands costs no more widgets than a list of three.
 */
class MenuRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Role
    {
        /** The line under the title. */
        SubtitleRole = Qt::UserRole + 1,
        /** The colour of that line ("#2E7D32"), empty for the muted colour. */
        SubtitleColourRole,
        /** The text on the right ("Saldo $16.00"), empty for none. */
        BadgeRole,
        /** The colour of the badge, empty for the text colour. */
        BadgeColourRole = Qt::UserRole + 20,
        /** The letters of the monogram, empty for the title's. */
        MonogramRole,
        /** The colour of the monogram, empty for the fallback (the muted colour unless set). */
        MonogramColourRole,
        /** True for a section heading ("Martes 4 de marzo"): its title alone, bold and muted, without a menu. */
        HeadingRole,
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    /** Whether the rows have a menu and so a "⋮" (they do unless told otherwise). */
    void setMenuShown(bool shown) { _menuShown = shown; }
    /** The palette colour of monograms whose row names none. */
    void setMonogramFallback(QPalette::ColorRole role) { _monogramFallback = role; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    /** Where the "⋮" of a row drawn in @p rowRect lies. */
    static QRect menuArea(const QRect& rowRect);

    /** A new empty row menu of @p owner named @p objectName, replacing the one left from before. */
    static QMenu* newRowMenu(QWidget* owner, const QString& objectName);
    /** Makes @p index current and pops @p menu up under its "⋮", the first entry active for the keyboard. */
    static void popUpRowMenu(QListView* list, const QModelIndex& index, QMenu* menu);
    /**
     * Calls @p open with a row of @p list, drawn by @p delegate, whenever its menu is asked for: a click on
     * its "⋮", a right click, or a key on the current row (Space, Enter, the menu key or Shift+F10).
     * @p context owns the connections.
     */
    static void openRowMenusWith(QListView* list, MenuRowDelegate* delegate, QObject* context,
                                 std::function<void(int)> open);

Q_SIGNALS:
    void menuClicked(int row);

private:
    bool _menuShown = true;
    QPalette::ColorRole _monogramFallback = QPalette::PlaceholderText;

    /** Draws the badge right-aligned before @p right; answers the new right edge of the texts. */
    static int paintBadge(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, int right);
    static void paintTexts(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                           const QRect& area);
    static void paintHeading(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
};

} // namespace korvel
