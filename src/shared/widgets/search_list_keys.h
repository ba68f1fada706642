#pragma once

#include <functional>

class QKeyEvent;
class QListWidget;

namespace korvel {

/**
 * The keys of a search field that drives a result list below it: Up and Down move the list's highlight
 * (clamped to its rows), Enter and Return call @p activate with the highlighted row (-1 when none).
 * Returns whether @p key was one of them; other keys stay with the field.
 */
bool handleSearchListKey(const QKeyEvent& key, QListWidget& list, const std::function<void(int)>& activate);

} // namespace korvel
