#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

namespace korvel {

/**
 * The first onboarding step: the logo, the name, the slogan, "Comenzar" (to the business type step)
 * and "Saber más de Korvel POS", which opens the product's information page in the browser; a build
 * that names no such page shows no such button.
 */
class WelcomeScreen : public QWidget
{
    Q_OBJECT

public:
    /** Opens an address in the default browser; false when it did not open. May throw. */
    using LinkLauncher = std::function<bool(const QUrl&)>;

    /** The product's information page, a setting of the build; empty when the build names none. */
    static QUrl infoPageAddress();
    /** Opens links with the desktop's browser. */
    static bool openInBrowser(const QUrl& address);

    WelcomeScreen(std::function<void(const QString&)> goTo, LinkLauncher launcher = &openInBrowser,
                  QUrl infoPage = infoPageAddress(), QWidget* parent = nullptr);

private:
    void openInfoPage();

    std::function<void(const QString&)> _goTo;
    LinkLauncher _launcher;
    QUrl _infoPage;
};

} // namespace korvel
