#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace korvel {

/**
 * Counts the host's open connections, in all and per peer address, so that no single device can hold
 * every connection the host is willing to keep. Thread-safe: a slot may be given back on any thread.
 */
class LanConnectionSlots
{
public:
    /** Gives its place back when destroyed. Move-only. */
    class Slot
    {
    public:
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot();

    private:
        friend class LanConnectionSlots;
        struct Counts;
        Slot(std::shared_ptr<Counts> counts, QString peer);
        void release();

        std::shared_ptr<Counts> _counts;
        QString _peer;
    };

    LanConnectionSlots(int maxConnections, int maxPerPeer);

    /** A slot for one more connection of @p peer, or nothing when either limit is reached. */
    std::optional<Slot> take(const QString& peer);
    int openConnections() const;

private:
    std::shared_ptr<Slot::Counts> _counts;
};

} // namespace korvel
