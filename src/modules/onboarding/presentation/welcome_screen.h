#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

namespace korvel {

/**
 * The first onboarding step: the logo, the name, the slogan, "Comenzar" (to the business type step)
 * and "Saber más de Korvel POS", which opens the product's information page in the browser.
 */
class WelcomeScreen : public QWidget
{
    Q_OBJECT

public:
    /** Opens an address in the default browser; false when it did not open. May throw. */
    using LinkLauncher = std::function<bool(const QUrl&)>;

    /** The product's information page, a setting of the build. */
    static QUrl infoPageAddress();
    /** Opens links with the desktop's browser. */
    static bool openInBrowser(const QUrl& address);

    WelcomeScreen(std::function<void(const QString&)> goTo, LinkLauncher launcher = &openInBrowser,
                  QWidget* parent = nullptr);

private:
    void openInfoPage();

    std::function<void(const QString&)> _goTo;
    LinkLauncher _launcher;
};

} // namespace korvel
