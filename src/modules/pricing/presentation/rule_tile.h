#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace korvel {

/**
 * A card with one row: a coloured icon, a bold title, a subtitle and a chevron. Clicking it, or Enter
 * or Space while it has the focus, emits activated().
 */
class RuleTile : public QFrame
{
    Q_OBJECT

public:
    RuleTile(const QString& icon, const QString& colour, const QString& title, const QString& subtitle,
             QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle);
    QString subtitle() const;

Q_SIGNALS:
    void activated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* _subtitle;
};

/** A card frame for the rule cards, in the style of RuleTile. */
QFrame* ruleCard(const QString& objectName);

} // namespace korvel
