#pragma once

#include <QWidget>

namespace korvel {

class AppServices;

/** Stands where the main window with its tabs goes, once the user is in with an open shift. */
class AppShellPlaceholder : public QWidget
{
    Q_OBJECT

public:
    explicit AppShellPlaceholder(AppServices& services, QWidget* parent = nullptr);
};

} // namespace korvel
