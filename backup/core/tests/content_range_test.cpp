/*
 * Each table case is parsed with ParseContentRange and checked against its expected result. A
 * known part of a known whole must yield all three numbers, tolerating spaces around the parts.
 * Any other form must yield nothing at all.
 */
#include "backup/core/content_range.h"

#include <gtest/gtest.h>

using namespace ombrix;

TEST(ContentRange, ReadsOnlyAKnownPartOfAKnownWhole) {
    struct Case {
        const char* value;
        std::optional<ContentRange> range;
    };
    // Accepted cases include 18-digit values and a one-byte whole; refused ones cover an unknown
    // length, a backwards or overlong range, signs, hex, another unit, and an empty value.
    const Case cases[] = {
        {"bytes 5-9/10", ContentRange{5, 9, 10}},
        {"  bytes 0-0/1 ", ContentRange{0, 0, 1}},
        {"bytes 40265318 - 67108863 / 67108864", ContentRange{40265318, 67108863, 67108864}},
        {"bytes 999999999999999998-999999999999999998/999999999999999999",
         ContentRange{999999999999999998, 999999999999999998, 999999999999999999}},
        {"bytes 5-9/*", std::nullopt},                   // the whole's length unknown
        {"bytes */10", std::nullopt},                    // an unsatisfied range
        {"bytes 9-5/10", std::nullopt},                  // backwards
        {"bytes 5-10/10", std::nullopt},                 // past its whole
        {"bytes -5-9/10", std::nullopt},                 // a sign
        {"bytes +5-9/10", std::nullopt},                 //
        {"bytes 5-9/0x10", std::nullopt},                // another base
        {"bytes 5-9/", std::nullopt},                    //
        {"bytes 5/10", std::nullopt},                    //
        {"bytes 5-9-10/11", std::nullopt},               //
        {"items 5-9/10", std::nullopt},                  // another unit
        {"bytes=5-9/10", std::nullopt},                  // a request's form
        {"", std::nullopt},                              //
        {"bytes 0-1/9223372036854775807", std::nullopt}, // past what is read
    };
    for (const Case& c : cases) {
        const std::optional<ContentRange> range = ParseContentRange(c.value);
        // ASSERT stops the test here, so the checks below never reach into an expected value that
        // is empty.
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.value;
        // Only a parsed range has numbers to compare; the case text is printed with any mismatch.
        if (range) {
            EXPECT_EQ(range->first, c.range->first) << c.value;
            EXPECT_EQ(range->last, c.range->last) << c.value;
            EXPECT_EQ(range->total, c.range->total) << c.value;
        }
    }
}
