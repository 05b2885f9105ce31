// A file list read whole into its parts, for tests: the run reads them one at a time.
#pragma once

#include "backup/core/file_list.h"

#include <vector>

struct ListPart {
    QByteArray bytes; // as the server wrote them
    QString text;     // as the operator reads them

    bool isEmpty() const { return bytes.isEmpty(); }
    bool operator==(const ListPart&) const = default;
};

// Every part, in order; an empty answer gives no parts at all.
inline std::vector<ListPart> SplitFileList(const QByteArray& body) {
    ombrix::FileList list(body);
    std::vector<ListPart> parts;
    for (ombrix::ListEntry part; list.next(part);)
        parts.push_back({part.bytes.toByteArray(), part.text});
    return parts;
}

// The number of parts minus one, -1 when there are none.
inline int HighestIndex(const std::vector<ListPart>& parts) {
    return static_cast<int>(parts.size()) - 1;
}
