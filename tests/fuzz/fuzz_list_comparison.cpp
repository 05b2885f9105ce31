// The list asked for again, compared as it arrives, on any two lists in any pieces: it says
// "the same" only where the two lists held whole do, and agrees with them wherever no
// byte-order mark opens the later one.
//
// Input: a byte for the size of the pieces, a byte for where the earlier list ends, then the
// two lists.
#include "backup/core/file_list.h"
#include "backup/core/list_comparison.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ombrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const qsizetype piece = 1 + data[0] % 16;
    const QByteArray lists(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const qsizetype split = std::min<qsizetype>(data[1] * 4, lists.size());
    const FileList earlier(lists.first(split));
    const QByteArray later = lists.sliced(split);
    ListComparison again(earlier, std::size_t(1) << 20);
    for (qsizetype at = 0; at < later.size(); at += piece)
        if (again.write(later.mid(at, piece)) < 0)
            std::abort();
    const bool streamed = again.namesNoOtherEntry();
    const FileList fresh(later);
    const bool whole = fresh.usable() && NamesNoOtherEntry(fresh, earlier);
    if (streamed && !whole)
        std::abort();
    if (!later.startsWith("\xEF\xBB\xBF") && streamed != whole)
        std::abort();
    return 0;
}
