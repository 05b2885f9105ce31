/*
 * Parses a Content-Range value of the form "bytes FIRST-LAST/TOTAL". It splits the value at the
 * first dash and the first slash, reads each part as plain decimal digits with surrounding spaces
 * allowed, and accepts the result only when first <= last < total.
 */
#include "backup/core/content_range.h"

#include <QByteArray>

namespace ombrix {

namespace {

// Digits only: no sign, no base prefix, no more than fits.
std::optional<std::int64_t> Number(QByteArrayView text) {
    const QByteArrayView digits = text.trimmed();
    // At most 18 digits keeps the value at or below 999,999,999,999,999,999, which is under the
    // int64 maximum of about 9.22e18, so value * 10 + digit never overflows.
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<ContentRange> ParseContentRange(QByteArrayView value) {
    static constexpr QByteArrayView kUnit = "bytes ";
    const QByteArrayView text = value.trimmed();
    if (!text.startsWith(kUnit))
        return std::nullopt;
    const QByteArrayView span = text.sliced(kUnit.size());
    const qsizetype dash = span.indexOf('-');
    const qsizetype slash = span.indexOf('/');
    if (dash < 0 || slash < dash)
        return std::nullopt;
    const auto first = Number(span.first(dash));
    // For "0-99/100", the dash is at 1 and the slash at 4, so LAST is the slice of length 4 - 1 -
    // 1 = 2 starting at 2.
    const auto last = Number(span.sliced(dash + 1, slash - dash - 1));
    const auto total = Number(span.sliced(slash + 1));
    // "bytes 0-99/100" gives {0, 99, 100}, while "0-100/100" fails because last equals total.
    if (!first || !last || !total || *first > *last || *last >= *total)
        return std::nullopt;
    return ContentRange{*first, *last, *total};
}

} // namespace ombrix
