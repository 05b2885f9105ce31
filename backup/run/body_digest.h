// The SHA-256 of a body's bytes as they arrive, and the reading back of a saved file from the
// disk that must give the same: what the disk acknowledged is checked against what the server
// sent before the server is told to forget its copy.
#pragma once

#include <array>
#include <memory>
#include <system_error>

namespace ombrix {

using Sha256 = std::array<unsigned char, 32>;

class BodyDigest {
  public:
    BodyDigest();
    ~BodyDigest();
    BodyDigest(const BodyDigest&) = delete;
    BodyDigest& operator=(const BodyDigest&) = delete;

    void add(const char* data, long long size);
    // The body comes again from its start.
    void reset();
    // The digest of the bytes added since the last reset; more may be added afterwards.
    Sha256 value() const;

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Drops the cached pages of the file fd, which must have been synced (they are clean), and asks
// the medium for them again without waiting: what is read of it next comes from the disk.
// Asking for many files before reading any lets the disk serve them together.
void AskTheMedium(int fd);
// Reads the whole file fd (open for reading) from the disk, not from the memory's copy, and
// tells whether its bytes have received's digest: its cached pages are dropped first (it must
// have been synced), unless asked says that AskTheMedium() did since. The system's error when
// it cannot be read.
std::error_code ReadBack(int fd, const Sha256& received, bool& same, bool asked = false);

} // namespace ombrix
