#include "shared/widgets/button_icon.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace korvel {

namespace {

/** The room added after the icon, on top of Qt's own 4 pixels. */
constexpr int ExtraGap = 6;

QPixmap withGap(const QIcon& icon, const QSize& size, qreal ratio, QIcon::Mode mode)
{
    QPixmap padded(QSize(size.width() + ExtraGap, size.height()) * ratio);
    padded.setDevicePixelRatio(ratio);
    padded.fill(Qt::transparent);
    QPainter painter(&padded);
    icon.paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode);
    return padded;
}

} // namespace

void setButtonIcon(QAbstractButton* button, const QIcon& icon)
{
    // The style's size, not the button's: a second call must not widen the band again.
    const int side = button->style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, button);
    const QSize size(side, side);
    if (icon.isNull() || button->text().isEmpty()) {
        button->setIcon(icon);
        return;
    }
    const qreal ratio = button->devicePixelRatioF();
    QIcon spaced;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
        spaced.addPixmap(withGap(icon, size, ratio, mode), mode);
    button->setIcon(spaced);
    button->setIconSize(QSize(size.width() + ExtraGap, size.height()));
}

} // namespace korvel
