// A set of 64-bit fingerprints, made once and then only asked: sorted, with where each run of
// fingerprints sharing their top bits begins, so that a question reads two places in memory.
// Fingerprints are assumed spread evenly, as hashes are. About 12 bytes a fingerprint.
#pragma once

#include <cstdint>
#include <vector>

namespace ombrix {

class FingerprintSet {
  public:
    FingerprintSet() = default;
    // Takes the fingerprints, in any order, repeats allowed.
    explicit FingerprintSet(std::vector<std::uint64_t> fingerprints);

    bool contains(std::uint64_t fingerprint) const;
    bool empty() const { return sorted_.empty(); }
    std::size_t size() const { return sorted_.size(); }

  private:
    std::size_t bucketOf(std::uint64_t fingerprint) const { return fingerprint >> shift_; }

    std::vector<std::uint64_t> sorted_;
    std::vector<std::uint32_t> starts_; // of each bucket in sorted_, and the end
    int shift_ = 63;
};

} // namespace ombrix
