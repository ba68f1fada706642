/*
 * Limits how many connections are open at once, in total and per peer. take() checks both limits
 * and counts the connection in one locked step, and the Slot it returns undoes that count when it
 * is destroyed or assigned over. The counts are shared between the LanConnectionSlots and its
 * slots, and their mutex guards both numbers.
 */
#include "korvel_lan_bridge/lan_connection_slots.h"

namespace korvel {

struct LanConnectionSlots::Slot::Counts
{
    int maxConnections;
    int maxPerPeer;
    std::mutex mutex;
    int total = 0;
    QHash<QString, int> perPeer;
};

LanConnectionSlots::Slot::Slot(std::shared_ptr<Counts> counts, QString peer)
    : _counts(std::move(counts))
    , _peer(std::move(peer))
{ }

// Moving leaves the other slot without counts, so its release() does nothing and the place is
// given back once.
LanConnectionSlots::Slot::Slot(Slot&& other) noexcept
    : _counts(std::move(other._counts))
    , _peer(std::move(other._peer))
{ }

LanConnectionSlots::Slot& LanConnectionSlots::Slot::operator=(Slot&& other) noexcept
{
    // The slot's present place is given back before the new one is taken over; on self-assignment
    // that would give up a place still in use.
    if (this != &other) {
        release();
        _counts = std::move(other._counts);
        _peer = std::move(other._peer);
    }
    return *this;
}

LanConnectionSlots::Slot::~Slot()
{
    release();
}

void LanConnectionSlots::Slot::release()
{
    if (!_counts)
        return;
    std::lock_guard lock(_counts->mutex);
    --_counts->total;
    // Removing a peer at zero keeps the table limited to peers with open connections.
    const auto found = _counts->perPeer.find(_peer);
    if (found != _counts->perPeer.end() && --found.value() <= 0)
        _counts->perPeer.erase(found);
    _counts.reset();
}

LanConnectionSlots::LanConnectionSlots(int maxConnections, int maxPerPeer)
    : _counts(std::make_shared<Slot::Counts>())
{
    _counts->maxConnections = maxConnections;
    _counts->maxPerPeer = maxPerPeer;
}

std::optional<LanConnectionSlots::Slot> LanConnectionSlots::take(const QString& peer)
{
    std::lock_guard lock(_counts->mutex);
    // This inserts a zero for a peer not yet known, which is why a refusal below removes the entry
    // again if it is still zero.
    int& ofPeer = _counts->perPeer[peer];
    if (_counts->total >= _counts->maxConnections || ofPeer >= _counts->maxPerPeer) {
        if (ofPeer == 0)
            _counts->perPeer.remove(peer);
        return std::nullopt;
    }
    ++ofPeer;
    ++_counts->total;
    return Slot(_counts, peer);
}

int LanConnectionSlots::openConnections() const
{
    std::lock_guard lock(_counts->mutex);
    return _counts->total;
}

} // namespace korvel
