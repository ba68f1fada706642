#pragma once

#include "app/router.h"
#include "shared/widgets/korvel_theme.h"

#include <QWidget>

namespace korvel {

class AppServices;
class RootNavigator;
class WindowSizeGuard;

/**
 * The application window, titled "Korvel POS": the router's pages under the root navigator, the size
 * guard of onboarding, the snack bar of failures nobody else handled, and the theme chosen in the
 * appearance settings (a change cross-fades over 200 ms). The routes are given, so tests can build
 * the window around pages of their own.
 */
class KorvelPosApp : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ThemeFadeMs = 200;

    /** Builds the route table; its pages navigate through the router it receives. */
    using RouteTable = std::function<QList<Route>(Router& router)>;

    KorvelPosApp(AppServices& services, const RouteTable& routes, QWidget* parent = nullptr);
    ~KorvelPosApp() override;

    Router& router() { return *_router; }
    RootNavigator& navigator() { return *_navigator; }
    WindowSizeGuard& windowSizeGuard() { return *_sizeGuard; }
    /** The theme in use. */
    const KorvelTheme& theme() const { return _theme; }

    /** Shows a failure's message, unchanged, in the window's snack bar. */
    void showFailure(const QString& message);

Q_SIGNALS:
    /** The window has drawn its first frame; emitted once, after that frame. */
    void firstFrameShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    /**
     * The codes the till holds for a new ticket live only in memory: closing the window with some waiting
     * names them and asks first, as closing the register does.
     */
    void closeEvent(QCloseEvent* event) override;

private:
    void applyTheme(bool animated);
    void crossFadeFrom(const QPixmap& before);

    AppServices& _services;
    Router* _router;
    RootNavigator* _navigator;
    WindowSizeGuard* _sizeGuard;
    KorvelTheme _theme;
    /** Whether the platform's palette was dark at start (Qt 6.4 cannot ask for the colour scheme). */
    bool _platformDark;
    bool _painted = false;
    /** The cashier said yes to closing with codes waiting: the next close goes through. */
    bool _closeConfirmed = false;
};

} // namespace korvel
