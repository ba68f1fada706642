/*
 * Shows a centred title and, when a user is signed in, a line with that user's name.
 */
#include "modules/login/presentation/app_shell_placeholder.h"

#include "app/app_services.h"
#include "app/current_user_state.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

AppShellPlaceholder::AppShellPlaceholder(AppServices& services, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("appShellPlaceholder"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* title = new QLabel(QStringLiteral("Caja abierta"));
    title->setProperty("role", QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The name is read once, during construction. No signal is connected, so a later change of
    // user does not reach this label, and without a user the label stays empty.
    const std::optional<User>& user = services.currentUser().currentUser();
    auto* note = new QLabel(user ? QStringLiteral("Sesión de ") + user->name : QString());
    note->setProperty("role", QStringLiteral("muted"));
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    layout->addStretch();
}

} // namespace korvel
