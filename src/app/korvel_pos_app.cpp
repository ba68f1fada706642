/*
 * Assembles the main window around the router and handles what concerns the whole window: theme,
 * failure messages, closing and the first-frame signal. The constructor builds the router,
 * navigator and guard, applies the theme, and only then starts the router. Later theme changes
 * come through a signal and fade over a snapshot of the old look. Closing may take two close
 * events, linked by a one-shot flag.
 */
#include "app/korvel_pos_app.h"

#include "app/onboarding_redirect.h"
#include "app/window_size_guard.h"
#include "korvel_register_shared/theme_settings_controller.h"
#include "repositories/repository_runner.h"
#include "services/active_ticket_state.h"
#include "services/app_services.h"
#include "services/business_profile_state.h"
#include "shared/widgets/dialog_focus.h"
#include "shared/widgets/enter_clicks_buttons.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/shortcut_registry.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/titled_message_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace korvel {

namespace {

// An explicit mode wins over the platform; only the system mode leaves the switch and falls back
// to platformDark.
KorvelBrightness brightnessFor(KorvelVisualMode mode, bool platformDark)
{
    switch (mode) {
    case KorvelVisualMode::dark:
        return KorvelBrightness::dark;
    case KorvelVisualMode::light:
        return KorvelBrightness::light;
    case KorvelVisualMode::system:
        break;
    }
    return platformDark ? KorvelBrightness::dark : KorvelBrightness::light;
}

} // namespace

// Lightness runs from 0 to 255, so 128 splits it in half: a window colour of #202020 has lightness
// 32 and counts as dark, #f0f0f0 has 240 and counts as light. It is read before applyTheme()
// replaces the application palette, which would otherwise be measured instead.
KorvelPosApp::KorvelPosApp(AppServices& services, const RouteTable& routes, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _platformDark(QGuiApplication::palette().color(QPalette::Window).lightness() < 128)
{
    setObjectName(QStringLiteral("korvelPosApp"));
    setWindowTitle(QStringLiteral("Korvel POS"));
    setMinimumSize(WindowSizeGuard::MinimumSize);

    // Created with an empty table because the route builder needs the router itself; setRoutes()
    // must come before start().
    _router = new Router(services.db(), {}, RoutePath::Welcome.toString());
    _router->setRoutes(routes(*_router));
    _navigator = new RootNavigator(_router);
    _navigator->bindEscape(services.shortcuts());
    new EnterClicksButtons(this);
    new DialogFocus(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_navigator);

    _sizeGuard = new WindowSizeGuard(this, services.businessProfile(), {}, this);

    // Failures of tasks that nobody else handles.
    connect(&services.db().failures(), &FailureSink::failed, this, &KorvelPosApp::showFailure);

    applyTheme(false);
    connect(&services.themeSettings(), &ThemeSettingsController::changed, this, [this] { applyTheme(true); });

    // Last, so that the pages, the failure connection and the theme are in place before the first
    // navigation.
    _router->start();
}

KorvelPosApp::~KorvelPosApp() = default;

void KorvelPosApp::showFailure(const QString& message)
{
    SnackBar::showError(this, message);
}

void KorvelPosApp::applyTheme(bool animated)
{
    const ThemeSettings& settings = _services.themeSettings().settings();
    // The snapshot has to be taken before the palette and style sheet change, or it would show the
    // new look. A null pixmap, as on the first call or while hidden, means no fade.
    const QPixmap before = animated && isVisible() ? grab() : QPixmap();
    _theme = KorvelTheme::build(settings.accent, brightnessFor(settings.visualMode, _platformDark));
    QApplication::setPalette(_theme.palette);
    qApp->setStyleSheet(_theme.styleSheet);
    if (!before.isNull())
        crossFadeFrom(before);
}

void KorvelPosApp::crossFadeFrom(const QPixmap& before)
{
    // The old look lies over the new one and fades out.
    auto* cover = new QLabel(this);
    // Clicks pass through to the live widgets beneath, so the window stays usable during the fade.
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setPixmap(before);
    cover->setGeometry(rect());
    auto* opacity = new QGraphicsOpacityEffect(cover);
    cover->setGraphicsEffect(opacity);
    cover->show();
    cover->raise();
    auto* fade = new QPropertyAnimation(opacity, "opacity", cover);
    fade->setDuration(ThemeFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // Deleting the cover also removes the effect and the animation, which are its children, so
    // nothing is left over after each theme change.
    connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}

void KorvelPosApp::closeEvent(QCloseEvent* event)
{
    const QStringList waiting = _services.activeTicket().scansAwaitingTicket();
    // Reading the flag also clears it, so one confirmation covers one close event. With codes
    // waiting, the first close is ignored and asks; a yes sets the flag and queues close(), whose
    // event finds it true and goes through.
    const bool confirmed = std::exchange(_closeConfirmed, false);
    if (waiting.isEmpty() || confirmed) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    const QString name = QStringLiteral("confirmQuitDialog");
    // Another close request while the question is still there must not stack a second box.
    if (findChild<QMessageBox*>(name) != nullptr)
        return;
    QMessageBox* box
        = titledMessageBox(this, name, QStringLiteral("¿Cerrar Korvel POS?"),
                           QStringLiteral("Al cerrar se descartan los códigos que esperan un ticket nuevo en Ventas: ")
                               + waiting.join(QStringLiteral(" · "))
                               + QStringLiteral(".\n\nPara venderlos, cancela y pulsa F6 en Ventas."));
    // A scanner's Enter must not close the window: the default keeps it open.
    QPushButton* no = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton* yes = box->addButton(QStringLiteral("Sí, cerrar"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("confirmQuitButton"));
    box->setDefaultButton(no);
    connect(box, &QMessageBox::finished, this, [this, box, yes] {
        // Anything but the yes button, including Escape, leaves the flag unset and the window
        // open.
        if (box->clickedButton() != yes)
            return;
        _closeConfirmed = true;
        // After the box has gone, so the window closes on its own event.
        QTimer::singleShot(0, this, &QWidget::close);
    });
    box->open();
}

void KorvelPosApp::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A plain QWidget subclass does not draw its style sheet background by itself; this primitive
    // does it.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
    // Paint events repeat, so the flag limits the signal to the first one.
    if (!_painted) {
        _painted = true;
        // Queued, so it runs once this frame is on screen.
        QTimer::singleShot(0, this, &KorvelPosApp::firstFrameShown);
    }
}

} // namespace korvel
