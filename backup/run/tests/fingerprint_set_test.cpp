// The set answers for every member added and for no fingerprint that was not, whatever their
// number and order, repeats, a fingerprint of 0, the extremes of the range and members that all
// want one place (their run wrapping past the table's end) included; it takes no more members
// than it has room for; and it answers while another thread adds.
#include "backup/run/fingerprint_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using ombrix::FingerprintSet;

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct Member {
    std::uint64_t place;
    std::uint64_t fingerprint;
};

struct Case {
    const char* name;
    std::vector<Member> given;
    std::vector<Member> absent; // fingerprints no member has, asked at these places
};

} // namespace

TEST(FingerprintSet, AnswersForWhatItWasGivenOnly) {
    const Case cases[] = {
        {"none", {}, {{0, 0}, {1, 1}, {kMax, kMax}}},
        {"one", {{3, 42}}, {{3, 41}, {3, 43}, {3, 0}, {4, kMax}}},
        {"a fingerprint of 0", {{5, 0}, {5, 1}}, {{5, 2}, {6, kMax}}},
        {"the extremes", {{0, kMax}, {kMax, 1}}, {{0, kMax - 1}, {kMax, 2}}},
        {"repeats", {{7, 7}, {7, 7}, {7, 7}, {1, 9}}, {{7, 8}, {1, 10}}},
        {"one place for all, at the table's end",
         {{kMax, 11}, {kMax, 12}, {kMax, 13}, {kMax, 14}, {kMax, 15}},
         {{kMax, 16}, {0, 10}, {3, 17}}},
        {"out of order", {{9, kMax / 3}, {2, 5}, {9, kMax / 2}, {0, 1}}, {{9, 2}, {2, kMax / 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FingerprintSet set(c.given.size());
        for (const Member& member : c.given)
            EXPECT_TRUE(set.add(member.place, member.fingerprint));
        for (const Member& member : c.given) {
            set.expect(member.place);
            EXPECT_TRUE(set.contains(member.place, member.fingerprint)) << member.fingerprint;
        }
        for (const Member& member : c.absent)
            EXPECT_FALSE(set.contains(member.place, member.fingerprint)) << member.fingerprint;
    }
}

TEST(FingerprintSet, ManyHashesAreAllFound) {
    std::mt19937_64 random(1);
    std::vector<Member> given(100'000);
    for (Member& member : given)
        member = {random(), random() & ~std::uint64_t(1)}; // even: the odd ones are never given
    FingerprintSet set(given.size());
    for (const Member& member : given)
        set.add(member.place, member.fingerprint);
    for (const Member& member : given) {
        ASSERT_TRUE(set.contains(member.place, member.fingerprint));
        ASSERT_FALSE(set.contains(member.place, member.fingerprint | 1));
    }
}

TEST(FingerprintSet, TakesNoMoreThanItsRoom) {
    FingerprintSet set(2);
    EXPECT_TRUE(set.add(1, 10));
    EXPECT_TRUE(set.add(2, 20));
    EXPECT_TRUE(set.add(1, 10)); // a repeat takes no room
    EXPECT_FALSE(set.add(3, 30));
    EXPECT_FALSE(set.contains(3, 30));
    EXPECT_TRUE(set.contains(2, 20));
}

// Every member is found from the moment it is added, while later ones are being added.
TEST(FingerprintSet, AnswersWhileAnotherThreadAdds) {
    constexpr std::uint64_t kCount = 200'000;
    FingerprintSet set(kCount);
    std::atomic<std::uint64_t> added{0};
    std::thread adder([&] {
        for (std::uint64_t i = 1; i <= kCount; ++i) {
            set.add(i * 0x9e3779b97f4a7c15, i);
            added.store(i, std::memory_order_release);
        }
    });
    std::uint64_t misses = 0;
    while (added.load(std::memory_order_acquire) < kCount) {
        const std::uint64_t i = added.load(std::memory_order_acquire);
        if (i > 0 && !set.contains(i * 0x9e3779b97f4a7c15, i))
            ++misses;
        if (set.contains(0, kCount + 1))
            ++misses;
    }
    adder.join();
    EXPECT_EQ(misses, 0u);
}
