#pragma once

#include <QFrame>
#include <QPixmap>

class QHBoxLayout;
class QLabel;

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

private:
    QHBoxLayout* _actions;
};

} // namespace korvel
