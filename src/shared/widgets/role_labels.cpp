/*
 * Makes labels without a parent, styled through their "role" property; they are the caller's until
 * a layout or parent takes them.
 */
#include "shared/widgets/role_labels.h"

#include <QLabel>

namespace korvel {

QLabel* headingLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("role", QStringLiteral("heading"));
    return label;
}

QLabel* mutedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    return label;
}

} // namespace korvel
