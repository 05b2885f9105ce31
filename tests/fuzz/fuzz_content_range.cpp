// The Content-Range reader on any bytes: it never fails badly, and whatever it reads is a part
// that fits its whole.
#include "backup/core/content_range.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ombrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    if (const auto range = ParseContentRange(bytes))
        if (range->first < 0 || range->first > range->last || range->last >= range->total)
            std::abort();
    return 0;
}
