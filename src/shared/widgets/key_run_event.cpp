/*
 * Each key press is sorted into a kind of run key and given a time in milliseconds, so that a run
 * can be judged by what was pressed and how quickly.
 */
#include "shared/widgets/key_run_event.h"

#include <QElapsedTimer>
#include <QKeyEvent>

namespace korvel {

namespace {

bool isModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

std::optional<KeyRun::Kind> keyRunKindOf(const QKeyEvent& key)
{
    // Tested before the general repeat check, which would otherwise report a held Shift as a
    // Command.
    if (isModifier(key.key()))
        return key.isAutoRepeat() ? std::nullopt : std::optional(KeyRun::Kind::Modifier);
    // A key held down repeats faster than any hand types, but only a hand holds a key.
    if (key.isAutoRepeat())
        return KeyRun::Kind::Command;
    if (isEnter(key.key()))
        return KeyRun::Kind::Enter;
    const QString text = key.text();
    // Backspace is named because its text is a control character, not a printable one; Tab and
    // Escape fail the same test and end as Command.
    if (key.key() == Qt::Key_Backspace || (!text.isEmpty() && text.at(0).isPrint()))
        return KeyRun::Kind::Typing;
    return KeyRun::Kind::Command;
}

qint64 keyPressedAt(const QKeyEvent& key)
{
    if (key.timestamp() != 0)
        return qint64(key.timestamp());
    // One clock serves all calls and starts at the first key without a timestamp: that key reads
    // about 0, one 30 ms later about 30.
    static QElapsedTimer arrival;
    if (!arrival.isValid())
        arrival.start();
    return arrival.elapsed();
}

} // namespace korvel
