#include "backup/core/file_list.h"

#include <cstring>

namespace ombrix {

namespace {

// Where the first separator of rest begins, or -1: a look for its first byte, then at the rest
// of it. For every entry of a list, so cheaper than a general search.
qsizetype SeparatorIn(QByteArrayView rest) {
    const char* const begin = rest.data();
    const char* const end = begin + rest.size();
    const auto size = static_cast<std::size_t>(kFileListSeparator.size());
    for (const char* at = begin; at < end; ++at) {
        at =
            static_cast<const char*>(std::memchr(at, kFileListSeparator[0], std::size_t(end - at)));
        if (!at)
            break;
        if (std::size_t(end - at) >= size && std::memcmp(at, kFileListSeparator.data(), size) == 0)
            return at - begin;
    }
    return -1;
}

} // namespace

FileList::FileList(QByteArray body)
    : body_(std::move(body)), codec_(CodecOf(body_)),
      rest_(QByteArrayView(body_).sliced(ByteOrderMarkOf(codec_, body_))), done_(rest_.isEmpty()) {
    if (done_)
        return;
    // The list's bound (kFileListLimit) keeps the count far inside an int.
    qsizetype separators = 0;
    for (qsizetype at = rest_.indexOf(kFileListSeparator); at >= 0;
         at = rest_.indexOf(kFileListSeparator, at + kFileListSeparator.size()))
        ++separators;
    highestIndex_ = static_cast<int>(separators);
}

bool FileList::next(ListEntry& part) {
    if (done_)
        return false;
    const qsizetype at = SeparatorIn(rest_);
    part.bytes = rest_.first(at < 0 ? rest_.size() : at);
    part.text = DecodePiece(codec_, part.bytes);
    if (at < 0)
        done_ = true;
    else
        rest_ = rest_.sliced(at + kFileListSeparator.size());
    return true;
}

} // namespace ombrix
