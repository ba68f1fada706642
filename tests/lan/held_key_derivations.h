#pragma once

#include "korvel_register_shared/pin_hash.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvel::test {

/**
 * Holds every PIN key derivation of the process at its start, on whatever thread runs it, until
 * released (a hook on PinHash's derivation observer): the logins and snapshots that derive stay on
 * their request threads for as long as a test needs. One instance at a time; it releases and removes
 * the hook when destroyed.
 */
class HeldKeyDerivations
{
public:
    HeldKeyDerivations()
    {
        State& held = state();
        std::lock_guard lock(held.mutex);
        held.count = 0;
        held.released = false;
        PinHash::setDerivationObserver(&hold);
    }

    ~HeldKeyDerivations()
    {
        release();
        PinHash::setDerivationObserver(nullptr);
    }

    HeldKeyDerivations(const HeldKeyDerivations&) = delete;
    HeldKeyDerivations& operator=(const HeldKeyDerivations&) = delete;

    /** Waits until @p count derivations are held; false when @p bound passes first (a bound, not a pause). */
    bool waitForHeld(int count, std::chrono::seconds bound = std::chrono::seconds(60))
    {
        State& held = state();
        std::unique_lock lock(held.mutex);
        return held.changed.wait_for(lock, bound, [&] { return held.count >= count; });
    }

    int held()
    {
        State& held = state();
        std::lock_guard lock(held.mutex);
        return held.count;
    }

    /** Lets every held derivation go on, and every later one pass. */
    void release()
    {
        State& held = state();
        std::lock_guard lock(held.mutex);
        held.released = true;
        held.changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
        bool released = false;
    };

    static State& state()
    {
        static State shared;
        return shared;
    }

    static void hold()
    {
        State& held = state();
        std::unique_lock lock(held.mutex);
        if (held.released)
            return;
        ++held.count;
        held.changed.notify_all();
        held.changed.wait(lock, [&] { return held.released; });
    }
};

} // namespace korvel::test
