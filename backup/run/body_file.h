// The file a body is written into as it arrives: an open file descriptor seen as a
// QIODevice, which remembers why the system refused a write, and is emptied when the body
// comes again.
//
// Every few MiB of a large body are handed to the disk at once (sync_file_range, without
// waiting), so that the disk writes while the rest arrives and the sync that makes the whole
// file durable finds little left to do. It is only a head start: durability still comes
// from that sync alone.
#pragma once

#include "backup/core/http_client.h"

#include <system_error>

namespace ombrix {

class BodyFile : public BodySink {
  public:
    // Writes go to fd from now on; fd stays the caller's.
    void attach(int fd);
    void detach();
    // The file is emptied: the body comes again from its start.
    bool restart() override;
    std::error_code writeError() const { return error_; }
    qint64 written() const { return written_; }

    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

  private:
    int fd_ = -1;
    qint64 written_ = 0;
    qint64 handedToDisk_ = 0; // where the bytes not yet handed to the disk begin
    std::error_code error_;
};

} // namespace ombrix
