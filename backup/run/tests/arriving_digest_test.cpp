// The digest of bytes as they arrive, however they are cut into pieces, is that of the whole:
// small bodies digested on the spot, large ones on a helper thread, across a restart and a
// value asked half-way.
#include "backup/run/arriving_digest.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <random>
#include <vector>

using ombrix::ArrivingDigest;
using ombrix::BodyDigest;
using ombrix::Sha256;

namespace {

QByteArray Noise(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

Sha256 Whole(const QByteArray& bytes) {
    BodyDigest digest;
    digest.add(bytes.constData(), bytes.size());
    return digest.value();
}

// bytes added to digest in pieces of piece bytes.
void Add(ArrivingDigest& digest, const QByteArray& bytes, qsizetype piece) {
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        digest.add(bytes.constData() + at, std::min(piece, bytes.size() - at));
}

constexpr qsizetype kMiB = 1 << 20;

} // namespace

TEST(ArrivingDigest, IsTheDigestOfTheWhole) {
    const struct {
        const char* name;
        qsizetype size;
        qsizetype piece;
    } cases[] = {
        {"nothing", 0, 1},
        {"one small body", 16 * 1024, 16 * 1024},
        {"just one MiB", kMiB, 4096},
        {"a byte past one MiB", kMiB + 1, 4096},
        {"pieces across the first MiB", 3 * kMiB + 7, 700 * 1024},
        {"many blocks", 23 * kMiB + 5, 256 * 1024},
        {"one piece", 9 * kMiB, 9 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = Noise(c.size, 1);
        ArrivingDigest digest;
        Add(digest, bytes, c.piece);
        EXPECT_EQ(digest.value(), Whole(bytes));
    }
}

TEST(ArrivingDigest, StartsAgainAndGoesOnAfterAValue) {
    const QByteArray first = Noise(7 * kMiB + 3, 2);
    const QByteArray second = Noise(5 * kMiB + 11, 3);
    ArrivingDigest digest;
    Add(digest, first, 256 * 1024);
    digest.reset(); // the body comes again from its start
    Add(digest, second.first(3 * kMiB + 1), 256 * 1024);
    EXPECT_EQ(digest.value(), Whole(second.first(3 * kMiB + 1)));
    Add(digest, second.sliced(3 * kMiB + 1), 100'000);
    EXPECT_EQ(digest.value(), Whole(second));
}
