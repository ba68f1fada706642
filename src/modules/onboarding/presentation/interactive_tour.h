#pragma once

#include "core/onboarding/interactive_tour_steps.h"

#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace korvel {

class AppServices;

/**
 * Offers the interactive tour to the signed-in user once per start of the main window @p screen, until
 * the user takes it or declines it for good, and runs it on "Iniciar recorrido". Calls @p done when it is
 * over or was not due, also when the preferences file cannot be written (a "No se pudo" debug line).
 */
void maybeShowInteractiveTour(QWidget* screen, AppServices& services, std::function<void()> done);

/**
 * Opens the question "Recorrido virtual de Korvel POS" over @p parent (window-modal, not blocking) and
 * calls @p answered once with the answer: Escape gives TourAnswer::None. Returns the open dialog.
 */
QDialog* askInteractiveTour(QWidget* parent, std::function<void(TourAnswer)> answered);

/**
 * Shows the steps of @p steps whose control is on screen now, one coach mark at a time over @p screen's
 * window, and calls @p done when a step is skipped, the last is confirmed or @p screen is hidden.
 */
void showCoachMarks(QWidget* screen, std::vector<CoachStep> steps, std::function<void()> done);

/** The control of @p target shown now in @p window, or nullptr. */
QWidget* findTourTarget(QWidget* window, TourTarget target);

} // namespace korvel
