#pragma once

#include <QFrame>
#include <QPixmap>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace korvel {

/**
 * One row of the devices page: an icon, a bold title over a muted subtitle, and room on the right for
 * the row's buttons (actions()).
 */
class DeviceListCard : public QFrame
{
    Q_OBJECT

public:
    DeviceListCard(const QPixmap& icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QHBoxLayout* actions() const { return _actions; }

    /** A bold heading of the page's sections. */
    static QLabel* heading(const QString& text, const QString& objectName);
    /** A word-wrapped line in the secondary text colour. */
    static QLabel* mutedLine(const QString& text, const QString& objectName);

    /** Deletes every row of @p list. */
    static void clearList(QVBoxLayout* list);
    /** Gives the focus to the first button of the rows of @p list (never to a dialog the list owns). */
    static void focusFirstButton(QVBoxLayout* list);

private:
    QHBoxLayout* _actions;
};

} // namespace korvel
