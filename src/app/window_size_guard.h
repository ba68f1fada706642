#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

namespace korvel {

class BusinessProfileState;

/**
 * Gives the window its size by the onboarding state of the business profile: while onboarding is
 * pending a fixed 760 × 820 (never larger than the screen's available area), centred; when onboarding
 * is completed during the run a resizable 1280 × 800 (within the available area), centred, once. An
 * installation that starts onboarded keeps the size it has. Nothing happens before the profile's
 * first value, and writes that do not change the onboarding state move nothing.
 *
 * The 900 × 600 minimum holds whenever the window is resizable.
 */
class WindowSizeGuard : public QObject
{
    Q_OBJECT

public:
    static constexpr QSize OnboardingSize {760, 820};
    static constexpr QSize WorkingSize {1280, 800};
    static constexpr QSize MinimumSize {900, 600};

    enum class Decision
    {
        none,
        pending,
        completed,
    };

    /** The screen area the window may use; by default the available geometry of the window's screen. */
    using AvailableArea = std::function<QRect()>;

    WindowSizeGuard(QWidget* window, BusinessProfileState& profile, AvailableArea availableArea = {},
                    QObject* parent = nullptr);

    Decision decision() const { return _decision; }

private:
    void evaluate();
    void apply(Decision decision, bool first);
    QRect area() const;
    void centre(QSize size);

    QPointer<QWidget> _window;
    BusinessProfileState& _profile;
    AvailableArea _availableArea;
    Decision _decision = Decision::none;
};

} // namespace korvel
