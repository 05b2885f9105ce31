#include "backup/run/fingerprint_set.h"

#include <algorithm>
#include <bit>

namespace ombrix {

FingerprintSet::FingerprintSet(std::vector<std::uint64_t> fingerprints)
    : sorted_(std::move(fingerprints)) {
    std::sort(sorted_.begin(), sorted_.end());
    sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
    sorted_.shrink_to_fit();
    // About one fingerprint a bucket; one bucket at least, so that the shift stays below 64.
    const int bits = std::max(1, static_cast<int>(std::bit_width(sorted_.size())) - 1);
    shift_ = 64 - bits;
    starts_.assign((std::size_t(1) << bits) + 1, 0);
    std::size_t at = 0;
    for (std::size_t bucket = 0; bucket + 1 < starts_.size(); ++bucket) {
        starts_[bucket] = static_cast<std::uint32_t>(at);
        while (at < sorted_.size() && bucketOf(sorted_[at]) == bucket)
            ++at;
    }
    starts_.back() = static_cast<std::uint32_t>(sorted_.size());
}

bool FingerprintSet::contains(std::uint64_t fingerprint) const {
    if (sorted_.empty())
        return false;
    const std::size_t bucket = bucketOf(fingerprint);
    const auto first = sorted_.begin() + starts_[bucket];
    const auto last = sorted_.begin() + starts_[bucket + 1];
    return std::binary_search(first, last, fingerprint);
}

} // namespace ombrix
