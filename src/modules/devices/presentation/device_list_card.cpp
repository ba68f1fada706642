/*
 * Lays out a card with icon, texts and a slot for buttons, and offers static helpers for lists of
 * such cards. Callers fill the slot through actions() after construction. The list helpers work on
 * the layout's items, so they suit layouts whose rows are widgets.
 */
#include "modules/devices/presentation/device_list_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

DeviceListCard::DeviceListCard(const QPixmap& icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QFrame(parent)
    , _actions(new QHBoxLayout)
{
    setProperty("card", true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(14);
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(icon);
    // Keeps the icon level with the title when the wrapped subtitle makes the card tall.
    iconLabel->setAlignment(Qt::AlignTop);
    layout->addWidget(iconLabel);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("cardTitleLabel"));
    titleLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
    titleLabel->setWordWrap(true);
    auto* subtitleLabel = mutedLine(subtitle, QStringLiteral("cardSubtitleLabel"));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    // The texts take all spare width, which pushes the buttons to the right edge.
    layout->addLayout(texts, 1);
    _actions->setSpacing(8);
    layout->addLayout(_actions);
}

QLabel* DeviceListCard::heading(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setProperty("role", QStringLiteral("heading"));
    return label;
}

QLabel* DeviceListCard::mutedLine(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    return label;
}

void DeviceListCard::clearList(QVBoxLayout* list)
{
    // takeAt() hands over the item but not its widget, so both are deleted. Always taking index 0
    // works because the remaining items move up, and it returns null once the list is empty.
    while (QLayoutItem* item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void DeviceListCard::focusFirstButton(QVBoxLayout* list)
{
    for (int i = 0; i < list->count(); ++i) {
        QWidget* row = list->itemAt(i)->widget();
        // Spacers and nested layouts have no widget, and a row may hold no button; both are passed
        // over.
        if (auto* button = row ? row->findChild<QPushButton*>() : nullptr) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace korvel
