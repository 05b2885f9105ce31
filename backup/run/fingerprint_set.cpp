#include "backup/run/fingerprint_set.h"

#include <bit>

namespace ombrix {

namespace {

// At least twice the members, so that a run of full slots always ends in an empty one; one
// slot, always empty, for none.
std::size_t SlotsFor(std::size_t most) {
    return std::bit_ceil(2 * most);
}

} // namespace

// Only the adding thread writes a slot, once, and the asking thread needs nothing but the slot
// itself: relaxed order is enough.
FingerprintSet::FingerprintSet(std::size_t most)
    : slots_(new std::atomic<std::uint64_t>[SlotsFor(most)]()), mask_(SlotsFor(most) - 1),
      room_(most) {}

bool FingerprintSet::add(std::uint64_t place, std::uint64_t fingerprint) {
    if (fingerprint == 0) {
        zero_.store(true, std::memory_order_relaxed);
        return true;
    }
    std::uint64_t at = place & mask_;
    for (std::uint64_t held; (held = slots_[at].load(std::memory_order_relaxed)) != 0;
         at = (at + 1) & mask_)
        if (held == fingerprint)
            return true;
    if (room_ == 0)
        return false;
    --room_;
    slots_[at].store(fingerprint, std::memory_order_relaxed);
    return true;
}

bool FingerprintSet::contains(std::uint64_t place, std::uint64_t fingerprint) const {
    if (fingerprint == 0)
        return zero_.load(std::memory_order_relaxed);
    for (std::uint64_t at = place & mask_, held;
         (held = slots_[at].load(std::memory_order_relaxed)) != 0; at = (at + 1) & mask_)
        if (held == fingerprint)
            return true;
    return false;
}

} // namespace ombrix
