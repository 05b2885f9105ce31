// The file list asked for again before the clearing request, compared with the list the run
// went through as its bytes arrive, so that the second list is never held: a list at the
// legal limit costs the memory of one list, not two.
//
// The verdict is the one the two lists held whole would give: the later answer is a usable
// list (at least three parts) and names no entry that the earlier did not, byte for byte
// (NamesNoOtherEntry, file_list.h). The usual answer, the same bytes again, is compared byte
// by byte and costs nothing more; an answer that differs is split into its parts as it comes
// and each entry looked up among the earlier's (SortedEntries, made at the first difference).
// A part longer than any earlier entry is another at once, and is never held. Where the later
// answer opens with a byte-order mark whose meaning would decide the verdict (it is dropped
// only from an answer that is UTF-8 as a whole), the lists count as different: the clearing
// request waits for a run that sees the same list twice.
#pragma once

#include "backup/core/file_list.h"
#include "backup/core/http_client.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace ombrix {

class ListComparison : public BodySink {
  public:
    // earlier outlives this object. limit: the most the later answer may hold; a longer one is
    // refused, as a text answer past its bound is.
    ListComparison(const FileList& earlier, std::size_t limit);

    struct Verdict {
        bool usable = false; // at least three parts
        bool within = false; // no entry that earlier did not name
    };
    // Once the whole later answer has been written.
    Verdict verdict();
    // Whether a write was refused because the answer passed the limit.
    bool pastLimit() const { return pastLimit_; }
    // Usable, and names no entry that earlier did not.
    bool namesNoOtherEntry() {
        const Verdict said = verdict();
        return said.usable && said.within;
    }

    bool restart() override;
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

  private:
    struct FirstPart {
        QByteArray bytes;
        bool overlong;
    };
    void differ();
    void split(QByteArrayView piece);
    void part(QByteArrayView bytes);
    bool within(QByteArrayView part) const;

    const FileList& earlier_;
    std::size_t limit_;
    std::size_t received_ = 0;
    bool same_ = true; // every byte so far is the earlier answer's at the same place
    // Once they differ: the earlier's entries, and the later answer's parts as they end.
    std::vector<std::string_view> entries_;
    qsizetype longest_ = 0;          // the earlier's longest entry, in bytes
    QByteArray carry_;               // the part not yet ended, or the end of one too long
    bool overlong_ = false;          // the part not yet ended is longer than any entry
    std::optional<FirstPart> first_; // held for its byte-order mark to be weighed at the end
    qsizetype separators_ = 0;
    bool other_ = false; // a part that the earlier list does not name
    std::optional<Verdict> said_;
    bool pastLimit_ = false;
};

} // namespace ombrix
