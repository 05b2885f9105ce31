// What one folder's record trusts, in memory: each file that it trusts under its entry's own
// name (saved_records.h), by a fingerprint of its entry and identity (fingerprint_set.h). The
// files are read on a helper thread, begun with the folder's first look-up, and are asked as
// they arrive, while the run goes on: a million rows take a few tenths of a second, which the
// window's thread never waits for. A file not read yet is asked of the record, row by row.
// Only the window's thread calls this object.
#pragma once

#include "backup/run/fingerprint_set.h"
#include "backup/run/folder_facts.h"
#include "backup/run/record_database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace ombrix {

class TrustedFiles {
  public:
    // Begins reading the record at path, for a run of server under mark; none is read where it
    // cannot be opened.
    TrustedFiles(const QByteArray& path, const QString& server, std::int64_t mark);
    // Stops the reading where it is, and waits for it.
    ~TrustedFiles();
    TrustedFiles(const TrustedFiles&) = delete;
    TrustedFiles& operator=(const TrustedFiles&) = delete;

    // Where the file of entry (in UTF-8) is looked for, brought towards the processor while the
    // file is looked up on the disk, for trusts() soon after.
    std::uint64_t expect(QByteArrayView entry) const;
    // Whether the record trusts file, found under the entry whose place expect() gave, as far
    // as it has been read: false also for a file not read yet, or when the record could not be
    // read whole.
    bool trusts(std::uint64_t place, const FileIdentity& file) const;

    // Whether every file the record trusts has been read: never, when it could not be.
    bool complete() const;

  private:
    void read();

    RecordDatabase db_; // the reading's own connection
    std::unique_ptr<FingerprintSet> files_;
    std::atomic<const FingerprintSet*> readable_{nullptr}; // files_, once made; none once failed
    std::atomic<bool> stopped_{false};
    QFuture<void> reading_;
};

} // namespace ombrix
