/*
 * Lays out one button per action, each holding a key badge and a text label as child widgets, and
 * turns a click into the triggered signal with that button's key. The constructor installs the row
 * layout, adds the buttons through addAction and hides the two module buttons until setModules
 * says otherwise. Later calls change only visibility or the client label, finding the labels by
 * the object names that addAction gave them.
 */
#include "modules/sales/presentation/sales_action_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace korvel {

namespace {

constexpr auto ClientLabel = "Cliente";

QLabel* textOf(QPushButton* button)
{
    return button->findChild<QLabel*>(QStringLiteral("actionLabel"));
}

/** The theme's button width rule would cut the label: the button is as wide as its badge and label. */
void fitWidth(QPushButton* button, QLabel* badge, QLabel* text)
{
    // Size hints of 30 and 54 give 30 + 54 + 16 = 100, so the sheet asks for min-width: 100px.
    // Setting the sheet again replaces the previous width instead of adding to it.
    const int width = badge->sizeHint().width() + text->sizeHint().width() + 16;
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0 4px; min-width: %1px; }").arg(width));
}

} // namespace

SalesActionBar::SalesActionBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesActionBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    addAction(SalesKey::F5, QStringLiteral("F5"), QStringLiteral("Ver tickets"), QStringLiteral("openTicketsButton"));
    addAction(SalesKey::F6, QStringLiteral("F6"), QStringLiteral("Nuevo"), QStringLiteral("newTicketButton"));
    addAction(SalesKey::F7, QStringLiteral("F7"), QStringLiteral("Entrada"), QStringLiteral("cashInButton"));
    addAction(SalesKey::F8, QStringLiteral("F8"), QStringLiteral("Salida"), QStringLiteral("cashOutButton"));
    _recharges
        = addAction(SalesKey::F9, QStringLiteral("F9"), QStringLiteral("Recargas"), QStringLiteral("rechargesButton"));
    _client = addAction(SalesKey::F10, QStringLiteral("F10"), QString::fromUtf8(ClientLabel),
                        QStringLiteral("clientButton"));
    addAction(SalesKey::F11, QStringLiteral("F11"), QStringLiteral("Promociones"), QStringLiteral("promotionsButton"));
    addAction(SalesKey::Asterisk, QStringLiteral("*"), QStringLiteral("Granel"), QStringLiteral("bulkButton"));
    layout->addStretch(1);
    setModules(false, false);
}

QPushButton* SalesActionBar::addAction(SalesKey key, const QString& keyLabel, const QString& label,
                                       const QString& objectName)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    // A click must leave the keyboard focus in the field that had it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setProperty("outlined", true);
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(8, 2, 8, 2);
    inner->setSpacing(6);
    auto* badge = new QLabel(keyLabel);
    badge->setObjectName(QStringLiteral("actionBadge"));
    badge->setStyleSheet(QStringLiteral("background: #334155; color: white; border-radius: 4px; padding: 1px 5px;"
                                        "font-size: 11px; font-weight: 700;"));
    // A small key cap beside the label, not a block stretched to the button's height.
    badge->setAlignment(Qt::AlignCenter);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* text = new QLabel(label);
    text->setObjectName(QStringLiteral("actionLabel"));
    inner->addStretch(1);
    inner->addWidget(badge, 0, Qt::AlignVCenter);
    inner->addWidget(text);
    inner->addStretch(1);
    button->setMinimumHeight(34);
    fitWidth(button, badge, text);
    connect(button, &QPushButton::clicked, this, [this, key] { Q_EMIT triggered(key); });
    // The cast relies on the constructor having installed a QHBoxLayout before the first call.
    // Adding the button to that layout also gives it a parent, which then owns it.
    static_cast<QHBoxLayout*>(layout())->addWidget(button);
    return button;
}

void SalesActionBar::setModules(bool recharges, bool clients)
{
    _recharges->setVisible(recharges);
    _client->setVisible(clients);
}

void SalesActionBar::setTicketHasClient(bool hasClient)
{
    QLabel* text = textOf(_client);
    text->setText(hasClient ? QStringLiteral("Cliente ✓") : QString::fromUtf8(ClientLabel));
    // Measured after the text has changed: the width worked out for "Cliente" does not count the
    // tick.
    fitWidth(_client, _client->findChild<QLabel*>(QStringLiteral("actionBadge")), text);
}

} // namespace korvel
