#pragma once

#include <QtGlobal>
#include <optional>

namespace korvel {

/**
 * The rule of a run of keys ended by Enter, wherever it is typed: a scanner's by its pace or by its length.
 *
 * A scanner types a code as a run of keys, each at most ScanGapMs after the one before, ending in Enter. Keys no
 * more than QuickGapMs apart from the first to the Enter are no hand's, from MinQuickScanKeys keys on; at a slower
 * scanner's pace a run needs MinScanKeys keys. Anything else is a person's.
 *
 * A scanner types a capital as a keyboard does: Shift (or Caps Lock, or AltGr for some signs) and then the letter,
 * each a key press of its own. A modifier is no key of the run: pressed inside one it neither ends it nor counts,
 * and after a pause it starts none; its time still counts, as the letter it makes follows it.
 */
class KeyRun
{
public:
    /** Typing: text or Backspace; Enter; a command: a function key, Escape, Tab, an arrow, a key held down. */
    enum class Kind
    {
        Typing,
        Enter,
        Command,
        /** Shift, Caps Lock, AltGr, Control, Alt, Meta pressed alone. */
        Modifier,
    };

    /**
     * A scanner's keys are at most this far apart, in milliseconds: 80 ms a key and the jitter of a busy
     * machine, which stretches a gap now and then by half again and more.
     */
    static constexpr qint64 ScanGapMs = 150;
    /**
     * Keys of a run before its Enter that make it a scan at any scanner's pace: the length of the shortest
     * retail barcode (EAN-8; UPC-E read as 8 characters). A shorter run at that pace is a cashier's amount
     * or quantity, which on a numpad ("1000", "1.250") goes as fast as a slow scanner.
     */
    static constexpr int MinScanKeys = 8;
    /**
     * Keys this close, in milliseconds, are a scanner's: a hand rolls two keys 40 ms apart now and then, but
     * types no run at this pace. Shorter codes (internal codes, produce, a shop's own labels) go this fast.
     */
    static constexpr qint64 QuickGapMs = 35;
    /** Keys of a quick run before its Enter that make it a scan: a roll of two keys and Enter may be a hand's. */
    static constexpr int MinQuickScanKeys = 3;

    /**
     * Counts a key press of @p kind at @p atMs (any steady clock in milliseconds) into the run under way, and
     * answers how long after the press before it it came: none for a first press or a clock that went back.
     */
    std::optional<qint64> press(qint64 atMs, Kind kind);
    /** How long after the last press @p atMs comes: none before a first press or for a clock that went back. */
    std::optional<qint64> gapTo(qint64 atMs) const;
    /**
     * Typed keys of the run under way: 1 when the last press started one, 0 after a command, an Enter, or a
     * modifier after a pause.
     */
    int keys() const { return _keys; }
    /** The last key pressed was an Enter that ended a scanner's run. */
    bool enterEndedScan() const { return _enterEndedScan; }

private:
    std::optional<qint64> _lastAt;
    int _keys = 0;
    /** Whether every gap of the run under way was QuickGapMs or less. */
    bool _quick = true;
    bool _enterEndedScan = false;
};

} // namespace korvel
