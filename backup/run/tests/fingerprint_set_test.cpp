// The set answers for every fingerprint it was given and for none other, whatever their number
// and order, repeats and the extremes of the range included.
#include "backup/run/fingerprint_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using ombrix::FingerprintSet;

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct Case {
    const char* name;
    std::vector<std::uint64_t> given;
    std::vector<std::uint64_t> absent;
};

} // namespace

TEST(FingerprintSet, AnswersForWhatItWasGivenOnly) {
    const Case cases[] = {
        {"none", {}, {0, 1, kMax}},
        {"one", {42}, {0, 41, 43, kMax}},
        {"the extremes", {0, kMax}, {1, kMax - 1, kMax / 2}},
        {"repeats", {7, 7, 7, 9}, {8, 10}},
        {"all in one bucket", {kMax - 3, kMax - 2, kMax - 1}, {kMax - 4, kMax}},
        {"out of order", {kMax / 3, 5, kMax / 2, 1}, {2, kMax / 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FingerprintSet set(c.given);
        for (std::uint64_t fingerprint : c.given)
            EXPECT_TRUE(set.contains(fingerprint)) << fingerprint;
        for (std::uint64_t fingerprint : c.absent)
            EXPECT_FALSE(set.contains(fingerprint)) << fingerprint;
    }
}

TEST(FingerprintSet, ManyHashesAreAllFound) {
    std::mt19937_64 random(1);
    std::vector<std::uint64_t> given(100'000);
    for (std::uint64_t& fingerprint : given)
        fingerprint = random() & ~std::uint64_t(1); // even: the odd ones are never given
    const FingerprintSet set(given);
    for (std::uint64_t fingerprint : given) {
        ASSERT_TRUE(set.contains(fingerprint));
        ASSERT_FALSE(set.contains(fingerprint | 1));
    }
}
