/*
 * Puts up a notice naming whose session was recovered and takes it down on a timeout or a click.
 * showFor stores the shift, writes the text and starts the timer; the timer and the close button
 * both end in dismiss, which hides the frame and emits dismissed. The widget's own hidden flag is
 * the state they share, and shiftId() reads it too.
 */
#include "modules/shell/presentation/session_recovered_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace korvel {

SessionRecoveredBanner::SessionRecoveredBanner(QWidget* parent)
    : QFrame(parent)
    , _text(new QLabel(this))
{
    setObjectName(QStringLiteral("sessionRecoveredBanner"));
    const QColor accent = palette().color(QPalette::Highlight);
    // The object-name selector keeps the rounded background on the frame itself; an accent of 22,
    // 139, 255 becomes rgba(22, 139, 255, 0.92).
    setStyleSheet(QStringLiteral("#sessionRecoveredBanner { background: rgba(%1, %2, %3, 0.92); border-radius: 18px; }"
                                 " QLabel, QToolButton { color: white; background: transparent; border: none; }")
                      .arg(accent.red())
                      .arg(accent.green())
                      .arg(accent.blue()));
    _text->setObjectName(QStringLiteral("sessionRecoveredLabel"));
    auto* check = new QLabel(QStringLiteral("✓"), this);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeBannerButton"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &SessionRecoveredBanner::dismiss);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 6, 8, 6);
    layout->addWidget(check);
    layout->addWidget(_text);
    layout->addWidget(close);

    _autoHide.setSingleShot(true);
    _autoHide.setInterval(AutoHideMs);
    connect(&_autoHide, &QTimer::timeout, this, &SessionRecoveredBanner::dismiss);
    // Without an explicit hide the child would appear along with its parent, and shiftId() would
    // not start out empty.
    hide();
}

void SessionRecoveredBanner::showFor(const QString& shiftId, const QString& name)
{
    _shiftId = shiftId;
    setName(name);
    show();
    raise();
    // Starting a running timer restarts it: a second notice after 4 s stays until 10 s.
    _autoHide.start();
}

void SessionRecoveredBanner::setName(const QString& name)
{
    _text->setText(QStringLiteral("Sesión recuperada (") + (name.isEmpty() ? QStringLiteral("el turno anterior") : name)
                   + QStringLiteral(")"));
    adjustSize();
}

QString SessionRecoveredBanner::text() const
{
    return _text->text();
}

void SessionRecoveredBanner::dismiss()
{
    _autoHide.stop();
    // Hidden even while a page covers the window, so the notice does not come back when the page closes.
    if (isHidden())
        return;
    hide();
    Q_EMIT dismissed();
}

} // namespace korvel
