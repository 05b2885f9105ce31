#include "backup/core/list_comparison.h"

#include <algorithm>

namespace ombrix {

namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");
constexpr qsizetype kSeparator = kFileListSeparator.size();
// The bytes split at a time, so that what is carried stays small.
constexpr qsizetype kStep = 64 * 1024;

} // namespace

ListComparison::ListComparison(const FileList& earlier, std::size_t limit)
    : earlier_(earlier), limit_(limit) {
    open(QIODevice::WriteOnly);
}

bool ListComparison::restart() {
    received_ = 0;
    same_ = true;
    carry_.clear();
    overlong_ = false;
    first_.reset();
    separators_ = 0;
    other_ = false;
    said_.reset();
    pastLimit_ = false;
    return true;
}

qint64 ListComparison::writeData(const char* data, qint64 size) {
    if (received_ + static_cast<std::size_t>(size) > limit_) {
        pastLimit_ = true;
        return -1;
    }
    const QByteArrayView piece(data, size);
    const QByteArrayView earlier = earlier_.received();
    const auto at = static_cast<qsizetype>(received_);
    if (same_ && at <= earlier.size() && earlier.sliced(at).startsWith(piece)) {
        received_ += static_cast<std::size_t>(size);
        return size;
    }
    if (same_)
        differ();
    split(piece);
    received_ += static_cast<std::size_t>(size);
    return size;
}

// From the first difference on, the parts are looked at: the earlier's entries are indexed
// now, and the bytes that were the same are split as the earlier answer holds them.
void ListComparison::differ() {
    same_ = false;
    if (entries_.empty()) {
        entries_ = SortedEntries(earlier_);
        for (const std::string_view entry : entries_)
            longest_ = std::max(longest_, static_cast<qsizetype>(entry.size()));
    }
    split(earlier_.received().first(static_cast<qsizetype>(received_)));
}

// The parts that end in piece are weighed; the one that does not end is carried, but never
// more of it than an entry (with a mark) and a separator's start can hold.
void ListComparison::split(QByteArrayView piece) {
    const qsizetype keep = longest_ + kByteOrderMark.size() + kSeparator;
    while (!piece.isEmpty()) {
        // A separator may have begun in the last bytes carried.
        const qsizetype from = std::max<qsizetype>(0, carry_.size() - (kSeparator - 1));
        const qsizetype step = std::min(piece.size(), kStep);
        carry_.append(piece.first(step));
        piece = piece.sliced(step);
        qsizetype begin = 0; // where the part not yet ended begins: moved to the front once
        for (qsizetype at = carry_.indexOf(kFileListSeparator, from); at >= 0;
             at = carry_.indexOf(kFileListSeparator, begin)) {
            ++separators_;
            part(QByteArrayView(carry_).sliced(begin, at - begin));
            begin = at + kSeparator;
            overlong_ = false;
        }
        carry_.remove(0, begin);
        if (carry_.size() > keep) {
            overlong_ = true;
            carry_.remove(0, carry_.size() - (kSeparator - 1));
        }
    }
}

void ListComparison::part(QByteArrayView bytes) {
    if (!first_)
        first_ = FirstPart{bytes.toByteArray(), overlong_};
    else if (overlong_ || !within(bytes))
        other_ = true;
}

bool ListComparison::within(QByteArrayView part) const {
    return part.isEmpty() ||
           std::binary_search(entries_.begin(), entries_.end(),
                              std::string_view(part.data(), static_cast<std::size_t>(part.size())));
}

ListComparison::Verdict ListComparison::verdict() {
    if (said_)
        return *said_;
    if (same_ && received_ == static_cast<std::size_t>(earlier_.received().size()))
        return *(said_ = Verdict{earlier_.usable(), true}); // the same answer again
    if (same_)
        differ();
    part(carry_); // the last part
    said_ = Verdict{separators_ >= 2, !other_ && !first_->overlong};
    // The first part, with its mark dropped and kept: both must be within.
    const QByteArrayView first = first_->bytes;
    if (first.startsWith(kByteOrderMark) && !within(first.sliced(kByteOrderMark.size())))
        said_->within = false;
    said_->within = said_->within && within(first);
    return *said_;
}

} // namespace ombrix
