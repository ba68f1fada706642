#pragma once

#include "korvel_register_shared/key_run.h"

#include <optional>

class QKeyEvent;

namespace korvel {

/**
 * What a key press is to a run of keys (KeyRun): typing (a character, Backspace), Enter (either Enter key), a
 * modifier pressed alone, or a command (anything else, and any key held down). None for a modifier held down: it
 * repeats with no keystroke of a hand or of a scanner, and is no press of a run at all.
 */
std::optional<KeyRun::Kind> keyRunKindOf(const QKeyEvent& key);

/** When @p key was pressed, in milliseconds: the window system's time, or the time it arrived for a key without one. */
qint64 keyPressedAt(const QKeyEvent& key);

} // namespace korvel
