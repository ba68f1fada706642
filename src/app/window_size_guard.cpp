/*
 * Turns changes of the business profile into window sizes. Each change signal runs evaluate(),
 * which reduces the profile to a decision and stops if it is the one already held; a new decision
 * is stored at once and apply() carries it out from the event loop.
 */
#include "app/window_size_guard.h"

#include "services/business_profile_state.h"

#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace korvel {

WindowSizeGuard::WindowSizeGuard(QWidget* window, BusinessProfileState& profile, AvailableArea availableArea,
                                 QObject* parent)
    : QObject(parent)
    , _window(window)
    , _profile(profile)
    , _availableArea(std::move(availableArea))
{
    connect(&_profile, &BusinessProfileState::changed, this, &WindowSizeGuard::evaluate);
    // Covers a profile that already had its value before the connection was made.
    evaluate();
}

void WindowSizeGuard::evaluate()
{
    if (!_profile.hasValue())
        return;
    const auto& profile = _profile.profile();
    // A loaded state without a profile counts as pending.
    const Decision decision
        = profile.has_value() && profile->onboardingCompleted ? Decision::completed : Decision::pending;
    if (decision == _decision)
        return;
    // Taken before _decision is overwritten; apply() needs it to tell a start from a change during
    // the run.
    const bool first = _decision == Decision::none;
    _decision = decision;
    // After the current frame, as the window manager expects.
    QTimer::singleShot(0, this, [this, decision, first] { apply(decision, first); });
}

void WindowSizeGuard::apply(Decision decision, bool first)
{
    // The window may have been destroyed while the call was queued; the QPointer is null then.
    if (_window == nullptr)
        return;
    if (decision == Decision::pending) {
        const QSize size = OnboardingSize.boundedTo(area().size());
        _window->setFixedSize(size);
        centre(size);
    } else if (!first) {
        const QSize size = WorkingSize.boundedTo(area().size());
        // The fixed onboarding size set both limits, and resize() would be held to them, so they
        // are widened first.
        _window->setMinimumSize(MinimumSize);
        _window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        _window->resize(size);
        centre(size);
    }
}

QRect WindowSizeGuard::area() const
{
    QRect available;
    if (_availableArea)
        available = _availableArea();
    else if (QScreen* screen = _window->screen())
        available = screen->availableGeometry();
    // The frame drawn by the window manager needs room too.
    const QSize frame = _window->frameGeometry().size() - _window->geometry().size();
    return available.adjusted(0, 0, -frame.width(), -frame.height());
}

void WindowSizeGuard::centre(QSize size)
{
    QRect placed(QPoint(), size);
    placed.moveCenter(area().center());
    // move() places the frame's corner, and area() has already given up the frame's size, so the
    // framed window ends up centred. With 1920 × 1040 available and a 10 × 40 frame, 1280 × 800
    // goes to (315, 100).
    _window->move(placed.topLeft());
}

} // namespace korvel
