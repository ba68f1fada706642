#pragma once

#include <functional>

class QWidget;

namespace korvel {

/**
 * Runs a settings controller's setter. A save the store refuses (the controller has already put its
 * previous state back) is shown with its message in the snack bar of @p context's window; answers
 * whether the save went through.
 */
bool trySaveSetting(QWidget* context, const std::function<void()>& save);

} // namespace korvel
