/*
 * Displays one top-up amount as a card and reports the user's wishes about it through signals. The
 * constructor builds the widgets and connections once; setAmount fills them and can be called
 * again whenever the stored data changes. The row changes no data itself: a click emits the held
 * amount, and the owner decides what to do with it.
 */
#include "modules/recharges/presentation/recharge_amount_row.h"

#include "korvel_register_shared/money.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// In device-independent pixels, used for both the label and the drawing.
constexpr int iconSize = 28;

/** A small mobile phone outline: the body, its screen and the home button. */
QPixmap phoneMark(const QColor& colour, qreal devicePixelRatio)
{
    // The pixmap has real device pixels while painting stays in 28 by 28 units: at a ratio of 2 it
    // is 56 by 56 pixels, which keeps the lines sharp.
    QPixmap pixmap(QSize(iconSize, iconSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    // The body spans x 7 to 21, so its middle is x 14, where the home button is centred too.
    painter.drawRoundedRect(QRectF(7, 2, 14, 24), 3, 3);
    painter.drawLine(QPointF(10, 6), QPointF(18, 6));
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(14, 21.5), 1.3, 1.3);
    return pixmap;
}

} // namespace

RechargeAmountRow::RechargeAmountRow(const RechargeAmount& amount, QWidget* parent)
    : QFrame(parent)
    , _amount(amount)
    , _icon(new QLabel)
    , _title(new QLabel)
    , _subtitle(new QLabel)
    , _activeSwitch(new QCheckBox(QStringLiteral("Activa")))
{
    setProperty("card", true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 10, 10);
    layout->setSpacing(12);
    _icon->setFixedSize(iconSize, iconSize);
    layout->addWidget(_icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title->setObjectName(QStringLiteral("rechargeAmountTitle"));
    _title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    _subtitle->setObjectName(QStringLiteral("rechargeAmountSubtitle"));
    _subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    layout->addLayout(texts, 1);

    auto* edit = new QToolButton;
    edit->setObjectName(QStringLiteral("editRechargeAmountButton"));
    edit->setText(QStringLiteral("✎"));
    edit->setStyleSheet(QStringLiteral("font-size: 18px;"));
    edit->setToolTip(QStringLiteral("Editar comisión y descuento"));
    edit->setAccessibleName(edit->toolTip());
    edit->setFocusPolicy(Qt::StrongFocus);
    // Reads the member at the time of the click, so the signal carries the latest amount and not
    // the one the row was built with.
    connect(edit, &QToolButton::clicked, this, [this] { Q_EMIT editRequested(_amount); });
    layout->addWidget(edit);

    _activeSwitch->setObjectName(QStringLiteral("rechargeActiveSwitch"));
    // Uses clicked and not toggled: setChecked in setAmount does not emit clicked, so a refresh
    // cannot be mistaken for the user's switch and written back.
    connect(_activeSwitch, &QCheckBox::clicked, this, [this](bool checked) { Q_EMIT activeToggled(_amount, checked); });
    layout->addWidget(_activeSwitch);

    // Comes last because it fills the widgets set up above.
    setAmount(amount);
}

// Brings the whole row in line with the given amount, including its object name, which carries the
// id. Calling it with the amount already held puts the switch back after a click that could not be
// stored.
void RechargeAmountRow::setAmount(const RechargeAmount& amount)
{
    _amount = amount;
    setObjectName(QStringLiteral("rechargeAmountRow_") + amount.id);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor muted = palette().color(QPalette::PlaceholderText);
    _icon->setPixmap(phoneMark(amount.active ? accent : muted, devicePixelRatioF()));
    _title->setText(QStringLiteral("Recarga ") + Money::format(amount.amountCents));
    _title->setProperty("role", amount.active ? QString() : QStringLiteral("muted"));
    // Changing a dynamic property does not restyle a widget by itself; unpolish and polish make
    // the style sheet apply the new role.
    _title->style()->unpolish(_title);
    _title->style()->polish(_title);
    _subtitle->setText(QStringLiteral("Comisión ") + Money::format(amount.commissionCents)
                       + QStringLiteral(" · Rebaja de saldo ") + Money::format(amount.dealerRebateCents));
    _activeSwitch->setChecked(amount.active);
}

} // namespace korvel
