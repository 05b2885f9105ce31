// The Content-Range of a 206 answer: which bytes of which whole it carries.
#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace ombrix {

struct ContentRange {
    std::int64_t first = 0; // the first byte carried, counted from 0
    std::int64_t last = 0;  // the last byte carried, first <= last
    std::int64_t total = 0; // the whole's length, last < total
};

// "bytes FIRST-LAST/TOTAL", spaces allowed around the numbers; nothing for any other form
// (an unknown total "*", an unsatisfied range "*/TOTAL", a number past 63 bits, a span that does
// not fit its whole).
std::optional<ContentRange> ParseContentRange(QByteArrayView value);

} // namespace ombrix
