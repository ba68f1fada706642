/*
 * Builds one clickable user row as a flat push button whose child labels show a monogram, the name
 * and the role, and keeps the user's id for whoever handles the click.
 */
#include "modules/users/presentation/user_tile.h"

#include "core/access/permissions.h"
#include "shared/widgets/artwork.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

UserTile::UserTile(const User& user, bool locked, QWidget* parent)
    : QPushButton(parent)
    , _userId(user.id)
{
    setObjectName(QStringLiteral("userTile_") + user.id);
    setFlat(true);
    setEnabled(!locked);
    // A push button sizes itself by its own text and icon, not by its layout; the margins take 12
    // of these 58, leaving 46 for the labels.
    setMinimumHeight(58);
    // The button has no text of its own, so assistive tools need this name.
    setAccessibleName(user.name + QStringLiteral(", ") + subtitle(user));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("userIconLabel"));
    icon->setPixmap(monogramTile(user.name, user.active ? QColor(0x16, 0x8B, 0xFF) : QColor(0x8A, 0x93, 0xA3), 36));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(user.name);
    name->setObjectName(QStringLiteral("userNameLabel"));
    name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    if (!user.active)
        name->setProperty("role", QStringLiteral("muted"));
    auto* role = new QLabel(subtitle(user));
    role->setObjectName(QStringLiteral("userRoleLabel"));
    role->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(name);
    texts->addWidget(role);
    layout->addLayout(texts, 1);
    // Mouse events pass through the labels, so pressing the icon or a text presses the button.
    for (QLabel* label : {icon, name, role})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString UserTile::subtitle(const User& user)
{
    return Permissions::roleLabel(user.role) + (user.active ? QString() : QStringLiteral(" · Inactivo"));
}

} // namespace korvel
