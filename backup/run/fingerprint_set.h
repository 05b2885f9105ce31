// A set of fingerprints, each kept at a place in a table sized once and at most half full (open
// addressing): a question reads one place in memory, and expect() asks the processor for it
// early, so that it arrives while something else is done. One thread adds members while
// another asks: a member is found once added, and an answer is never made up of a member half
// written. Places and fingerprints are assumed spread evenly, as hashes are. 16 to 32 bytes a
// member.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace ombrix {

class FingerprintSet {
  public:
    // Room for most members.
    explicit FingerprintSet(std::size_t most);

    // False, and nothing added, when the set holds most members already. Repeats are kept once.
    bool add(std::uint64_t place, std::uint64_t fingerprint);
    // Brings place towards the processor, for a contains() soon after.
    void expect(std::uint64_t place) const { __builtin_prefetch(&slots_[place & mask_]); }
    // True for every member added before; false for a fingerprint that no member has.
    bool contains(std::uint64_t place, std::uint64_t fingerprint) const;

  private:
    std::unique_ptr<std::atomic<std::uint64_t>[]> slots_; // 0: an empty slot
    std::uint64_t mask_ = 0;
    std::size_t room_ = 0;          // members that may still be added
    std::atomic<bool> zero_{false}; // a member's fingerprint is 0, which no slot can hold
};

} // namespace ombrix
