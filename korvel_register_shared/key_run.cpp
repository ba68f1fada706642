/*
 * Judges each key press by its gap from the one before, keeping only the last time, a count and a
 * pace flag. Presses must be fed in order, since each one moves the reference time.
 */
#include "korvel_register_shared/key_run.h"

namespace korvel {

std::optional<qint64> KeyRun::press(qint64 atMs, Kind kind)
{
    const std::optional<qint64> gap = gapTo(atMs);
    _lastAt = atMs;
    const bool behind = gap && *gap <= ScanGapMs;
    _enterEndedScan = false;
    switch (kind) {
    case Kind::Command:
        _keys = 0;
        break;
    case Kind::Modifier:
        if (!behind)
            _keys = 0;
        else if (_keys > 0)
            _quick = _quick && *gap <= QuickGapMs;
        break;
    case Kind::Typing:
        if (!behind || _keys == 0) {
            _keys = 1;
            _quick = true;
            break;
        }
        ++_keys;
        _quick = _quick && *gap <= QuickGapMs;
        break;
    case Kind::Enter:
        // Three keys 20 ms apart and Enter 20 ms later end a scan; with Enter 100 ms later they do
        // not, as eight are then needed.
        if (behind && _keys > 0) {
            const bool quick = _quick && *gap <= QuickGapMs;
            _enterEndedScan = _keys >= MinScanKeys || (quick && _keys >= MinQuickScanKeys);
        }
        _keys = 0;
        break;
    }
    return gap;
}

std::optional<qint64> KeyRun::gapTo(qint64 atMs) const
{
    return _lastAt && atMs >= *_lastAt ? std::optional<qint64>(atMs - *_lastAt) : std::nullopt;
}

} // namespace korvel
