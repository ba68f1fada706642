#pragma once

#include <QLatin1StringView>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

namespace korvel {

/**
 * The controls of other screens the interactive tour points at. Each carries a fixed object name that
 * the screens give their widget; the top bar rebuilds its buttons, so a control is looked up by that
 * name each time a step is shown rather than held.
 */
enum class TourTarget
{
    SearchField,
    ActionBar,
    GestionTab,
    CorteTab,
    SettingsGear,
};

namespace TourTargets {

/** The object name the screens give the control of @p target. */
QLatin1StringView objectName(TourTarget target);
/** A short label for debug lines ("tourSearchField"...). */
QLatin1StringView label(TourTarget target);

} // namespace TourTargets

/** One stop of the interactive tour: the control it points at and what the card says about it. */
struct CoachStep
{
    TourTarget target;
    QString title;
    QString body;

    bool operator==(const CoachStep&) const = default;
};

/** The steps of the interactive tour, in order; the configuration step only for who may open it. */
std::vector<CoachStep> interactiveTourSteps(bool canOpenSettings);

/** What the user answered when the interactive tour was offered. */
enum class TourAnswer
{
    Start,
    /** "Ahora no" or Escape: not offered again until the user asks for it in the settings. */
    Declined,
};

/** The progress text of a step, "3 de 12". */
QString tourProgressText(int position, int count);

/** Width of a coach-mark card, and its margin to the window's edges and to its target. */
inline constexpr int CoachCardWidth = 380;
inline constexpr int CoachCardEdgeMargin = 16;
inline constexpr int CoachCardGap = 14;
/** Room under a target below which the card goes above it. */
inline constexpr int CoachCardRoomBelow = 220;
/** How far the lit hole reaches past its target on every side, and its corner radius. */
inline constexpr int CoachHoleMargin = 6;
inline constexpr int CoachHoleRadius = 12;

/**
 * Where a coach-mark card of @p cardHeight goes for a target at @p target in a window of @p window:
 * under the target when more than CoachCardRoomBelow is left below it, else above it; horizontally
 * centred on the target and kept CoachCardEdgeMargin inside the window's edges.
 */
QPoint coachCardPosition(const QRect& target, const QSize& window, int cardHeight);

} // namespace korvel
