// The file list the Quor server sends: entries joined by "######".
//
// The expected form has every entry followed by the separator ("a######b######c######"),
// which splits into the entries and one empty last part, so that the highest index equals
// the number of entries. Nothing is trimmed: blanks and line breaks belong to the parts.
//
// Each part keeps its bytes exactly as they stood in the list, for the request that fetches
// it, beside its text, for the window and the local file name. The text is decoded as the
// whole list is (answer_text.h): UTF-8 when the list is valid UTF-8, else Windows-1252.
// The separator is ASCII, so splitting the bytes and splitting the text agree.
#pragma once

#include "backup/core/answer_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr QByteArrayView kFileListSeparator = "######";

// A part as the list is read: its bytes stay in the list, its text is made when it is read.
struct ListEntry {
    QByteArrayView bytes;
    QString text;

    bool isEmpty() const { return bytes.isEmpty(); }
};

// The list as received, held once: a list of a million entries costs its own bytes and
// nothing per entry. Parts are found and decoded one at a time, in order.
class FileList {
  public:
    explicit FileList(QByteArray body);

    // The number of parts minus one, -1 for an empty answer (which has no parts at all).
    int highestIndex() const { return highestIndex_; }
    // At least three parts: a list of fewer (an empty answer, no separator, or a single entry
    // followed by it) is the server's failure to make the list, and nothing is saved.
    bool usable() const { return highestIndex_ > 1; }
    // Fills part with the next part and returns true, or returns false after the last one.
    bool next(ListEntry& part);
    // Every part as received, joined by the separator, without a byte order mark.
    QByteArrayView parts() const { return parts_; }
    // The answer as received, its byte order mark included.
    QByteArrayView received() const { return body_; }

  private:
    QByteArray body_;
    AnswerCodec codec_;
    QByteArrayView parts_;
    QByteArrayView rest_; // the parts not read yet
    bool done_;
    int highestIndex_ = -1;
};

// The list's entries (its non-empty parts), sorted byte by byte for a binary search each: views
// into the list, 16 bytes an entry.
std::vector<std::string_view> SortedEntries(const FileList& list);

// True when every entry (non-empty part) of later is an entry of earlier too, byte for byte:
// later names no file that earlier did not. Order and repetitions do not count.
bool NamesNoOtherEntry(const FileList& later, const FileList& earlier);

} // namespace ombrix
