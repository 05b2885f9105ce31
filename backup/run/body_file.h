// The file a body is written into as it arrives: an open file descriptor seen as a
// QIODevice, which remembers why the system refused a write, keeps the digest of what it
// wrote, and is emptied when the body comes again.
//
// Every few MiB of a large body are handed to the disk at once (sync_file_range, without
// waiting), so that the disk writes while the rest arrives and the sync that makes the whole
// file durable finds little left to do. It is only a head start: durability still comes
// from that sync alone.
#pragma once

#include "backup/core/http_client.h"
#include "backup/run/arriving_digest.h"

#include <functional>
#include <system_error>

namespace ombrix {

class BodyFile : public BodySink {
  public:
    // A body is coming; make() gives its file, with setFile() or refuse(), at the latest when
    // its first bytes come. The file stays the caller's.
    void expect(std::function<void()> make);
    void setFile(int fd) { fd_ = fd; }
    // The file cannot be made: every write fails with error.
    void refuse(std::error_code error) { error_ = error; }
    void detach();
    // The file is emptied: the body comes again from its start.
    bool restart() override;
    // After a write refused for want of room (diskFull()), once room was made: the file is
    // emptied and takes writes again. False when the refusal was another.
    bool startAgainWithRoom();
    // Whether the system refused a write for want of room (ENOSPC, EDQUOT).
    bool diskFull() const;
    std::error_code writeError() const { return error_; }
    qint64 written() const { return written_; }
    // The SHA-256 of the body written since its start.
    Sha256 digest() { return digest_.value(); }

    // The version of the body held already, if any: it is asked for only if it changed.
    void askIfChanged(Validators version) { ifChanged_ = std::move(version); }
    Validators ifChanged() const override { return ifChanged_; }

    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

  private:
    std::function<void()> make_;
    int fd_ = -1;
    qint64 written_ = 0;
    qint64 handedToDisk_ = 0; // where the bytes not yet handed to the disk begin
    std::error_code error_;
    ArrivingDigest digest_;
    Validators ifChanged_;
};

} // namespace ombrix
