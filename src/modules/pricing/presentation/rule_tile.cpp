/*
 * Builds a clickable row whose mouse and keyboard handlers both end in the one signal activated(),
 * so an owner connects once and need not care how the tile was triggered. ruleCard() only makes a
 * matching empty frame.
 */
#include "modules/pricing/presentation/rule_tile.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace korvel {

RuleTile::RuleTile(const QString& icon, const QString& colour, const QString& title, const QString& subtitle,
                   QWidget* parent)
    : QFrame(parent)
    , _subtitle(new QLabel(subtitle))
{
    setFrameShape(QFrame::StyledPanel);
    // Without a focus policy the tile would never receive the key presses that keyPressEvent()
    // turns into activated().
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    auto* layout = new QHBoxLayout(this);
    auto* iconLabel = new QLabel(icon);
    iconLabel->setStyleSheet(QStringLiteral("font-size: 18pt; color: %1;").arg(colour));
    iconLabel->setFixedWidth(36);
    layout->addWidget(iconLabel);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(titleLabel);
    _subtitle->setProperty("role", QStringLiteral("muted"));
    _subtitle->setWordWrap(true);
    texts->addWidget(_subtitle);
    layout->addLayout(texts, 1);
    layout->addWidget(new QLabel(QStringLiteral("›")));
}

void RuleTile::setSubtitle(const QString& subtitle)
{
    _subtitle->setText(subtitle);
}

QString RuleTile::subtitle() const
{
    return _subtitle->text();
}

void RuleTile::keyPressEvent(QKeyEvent* event)
{
    // Return is the main key and Enter the keypad one. Handled keys stop here; others go on to
    // QFrame.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    QFrame::keyPressEvent(event);
}

void RuleTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed, even outside it, so dragging off the
    // tile before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    QFrame::mouseReleaseEvent(event);
}

QFrame* ruleCard(const QString& objectName)
{
    auto* card = new QFrame;
    card->setObjectName(objectName);
    card->setFrameShape(QFrame::StyledPanel);
    return card;
}

} // namespace korvel
