/*
 * Computes SHA-256 with OpenSSL's EVP interface, kept behind Context so the header names no
 * OpenSSL type, and reads a saved file back to compare its bytes with a digest. ReadBack feeds its
 * own BodyDigest with the file's bytes in order.
 */
#include "backup/run/body_digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace ombrix {

struct BodyDigest::Context {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

BodyDigest::BodyDigest() : context_(std::make_unique<Context>()) {
    reset();
}

BodyDigest::~BodyDigest() = default;

void BodyDigest::add(const char* data, long long size) {
    EVP_DigestUpdate(context_->context, data, static_cast<size_t>(size));
}

void BodyDigest::reset() {
    EVP_DigestInit_ex(context_->context, EVP_sha256(), nullptr);
}

Sha256 BodyDigest::value() const {
    // Finishing a copy leaves the running context open, so value() can be asked mid-body and
    // adding goes on.
    Context copy;
    EVP_MD_CTX_copy_ex(copy.context, context_->context);
    Sha256 digest{};
    EVP_DigestFinal_ex(copy.context, digest.data(), nullptr);
    return digest;
}

void AskTheMedium(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
}

std::error_code ReadBack(int fd, const Sha256& received, bool& same, bool asked) {
    // After the sync the pages are clean: dropped, the next read comes from the medium.
    if (!asked)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    // One 1 MiB buffer for each thread, reused by every call on that thread.
    static thread_local std::vector<char> buffer(std::size_t(1) << 20);
    BodyDigest digest;
    // pread at an explicit offset leaves the descriptor's position untouched; a read of 0 bytes is
    // the end of the file.
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {errno, std::generic_category()};
        if (n == 0)
            break;
        digest.add(buffer.data(), n);
        at += n;
    }
    same = digest.value() == received;
    return {};
}

} // namespace ombrix
