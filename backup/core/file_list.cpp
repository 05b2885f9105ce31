#include "backup/core/file_list.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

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

// Calls take(part) for every non-empty part of parts, in order, until it returns false.
template <typename Take> void ForEachEntry(QByteArrayView parts, Take take) {
    while (!parts.isEmpty()) {
        const qsizetype at = SeparatorIn(parts);
        const QByteArrayView part = parts.first(at < 0 ? parts.size() : at);
        if (!part.isEmpty() && !take(part))
            return;
        parts = at < 0 ? QByteArrayView() : parts.sliced(at + kFileListSeparator.size());
    }
}

} // namespace

FileList::FileList(QByteArray body)
    : body_(std::move(body)), codec_(CodecOf(body_)),
      parts_(QByteArrayView(body_).sliced(ByteOrderMarkOf(codec_, body_))), rest_(parts_),
      done_(rest_.isEmpty()) {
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

std::vector<std::string_view> SortedEntries(const FileList& list) {
    std::vector<std::string_view> entries;
    ForEachEntry(list.parts(), [&entries](QByteArrayView part) {
        entries.emplace_back(part.data(), std::size_t(part.size()));
        return true;
    });
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool NamesNoOtherEntry(const FileList& later, const FileList& earlier) {
    if (later.parts() == earlier.parts())
        return true; // the usual case: the same answer again
    // A million entries cost 16 MiB.
    const std::vector<std::string_view> known = SortedEntries(earlier);
    bool within = true;
    ForEachEntry(later.parts(), [&](QByteArrayView part) {
        within = std::binary_search(known.begin(), known.end(),
                                    std::string_view(part.data(), std::size_t(part.size())));
        return within;
    });
    return within;
}

} // namespace ombrix
