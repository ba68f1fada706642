#pragma once

#include "core/onboarding/interactive_tour_steps.h"

#include <functional>
#include <vector>

class QWidget;

namespace korvel {

class AppServices;

/**
 * Offers the interactive tour to the signed-in user at the start of the main window @p screen until the
 * user takes it or declines it ("Ahora no" or Escape), and runs it on "Iniciar recorrido". The offer is a
 * TourInvitation that leaves the keyboard to the till. Calls @p done once nothing of the tour holds the
 * window back: at once when no tour is due, else as soon as the invitation shows. A preferences file
 * that cannot be written costs a "No se pudo" debug line and nothing else.
 */
void maybeShowInteractiveTour(QWidget* screen, AppServices& services, std::function<void()> done);

/**
 * Shows the steps of @p steps whose control is on screen now, one coach mark at a time over @p screen's
 * window, and calls @p done when a step is skipped, the last is confirmed or @p screen is hidden.
 */
void showCoachMarks(QWidget* screen, std::vector<CoachStep> steps, std::function<void()> done);

/** The control of @p target shown now in @p window, or nullptr. */
QWidget* findTourTarget(QWidget* window, TourTarget target);

} // namespace korvel
