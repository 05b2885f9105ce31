// The list asked for again, compared as it arrives: whatever pieces its bytes come in, the
// verdict is the one the two lists held whole give, or, where a byte-order mark leaves the
// later list's first entry in doubt, "changed".
#include "backup/core/file_list.h"
#include "backup/core/list_comparison.h"

#include <gtest/gtest.h>

#include <random>

using namespace ombrix;

namespace {

constexpr std::size_t kLimit = 1 << 20;

// The verdict of the lists held whole.
bool Whole(const QByteArray& earlier, const QByteArray& later) {
    const FileList fresh(later);
    return fresh.usable() && NamesNoOtherEntry(fresh, FileList(earlier));
}

// The verdict of later written in pieces of `piece` bytes (the last may be shorter).
bool Streamed(const QByteArray& earlier, const QByteArray& later, qsizetype piece) {
    const FileList handled(earlier);
    ListComparison again(handled, kLimit);
    for (qsizetype at = 0; at < later.size(); at += piece) {
        const QByteArray bytes = later.mid(at, piece);
        EXPECT_EQ(again.write(bytes), bytes.size());
    }
    return again.namesNoOtherEntry();
}

} // namespace

TEST(ListComparison, GivesTheWholeListsVerdictWhateverThePieces) {
    struct Case {
        QByteArray earlier;
        QByteArray later;
    };
    const QByteArray many = QByteArray("voce######").repeated(3) + "lunghissimo######";
    const Case cases[] = {
        {"a######b######c######", "a######b######c######"},   // the same again
        {"a######b######c######", "c######a######"},          // shrunk, reordered
        {"a######b######c######", "a############b######b"},   // empty parts, repeats
        {"a######b######", "a######b######c######"},          // gained one
        {"ab######c######", "a######b######c######"},         // a part of an entry
        {"a######b######", "a######b######\r\n"},             // a line break is one
        {"a######b######c######", "a######b######c"},         // the same, cut short
        {"a######b######c######", "a######b######c######d"},  // the same, then more
        {"a######b######c######", "a######b"},                // unusable: two parts
        {"a######b######c######", ""},                        // empty
        {"a######b######c######", "#######a######b"},         // seven: one, and a '#'
        {"a######b######c######", "abc######a######b######"}, // longer than any entry
        {many, "lunghissimo######voce######"},                // long entries
        {many, QByteArray(5000, 'x') + "######voce######"},   // far longer than any
        {"\xEF\xBB\xBF"
         "a######b######",
         "a######b######"}, // the earlier's mark is none
        {"\xEF\xBB\xBF"
         "a######b######",
         "\xEF\xBB\xBF"
         "a######b######"},                                             // the same
        {"caff\xC3\xA8.png######x######", "caff\xE8.png######x######"}, // other bytes
    };
    for (const Case& c : cases)
        for (const qsizetype piece : {1, 2, 5, 6, 7, 4096})
            EXPECT_EQ(Streamed(c.earlier, c.later, piece), Whole(c.earlier, c.later))
                << c.earlier.toStdString() << " -> " << c.later.toStdString() << " in pieces of "
                << piece;
}

// Lists of a few names over an alphabet rich in '#', in pieces of every size: the same verdict.
TEST(ListComparison, AgreesWithTheWholeListsOnRandomLists) {
    std::mt19937 random(20261213);
    const auto list = [&random] {
        QByteArray bytes;
        const int length = std::uniform_int_distribution(0, 40)(random);
        for (int i = 0; i < length; ++i)
            bytes += "ab#"[std::uniform_int_distribution(0, 2)(random)];
        return bytes;
    };
    for (int round = 0; round < 3000; ++round) {
        const QByteArray earlier = list();
        QByteArray later = round % 3 == 0 ? earlier : list();
        if (round % 3 == 1)
            later =
                earlier.left(std::uniform_int_distribution<qsizetype>(0, earlier.size())(random));
        const auto piece = std::uniform_int_distribution<qsizetype>(1, 9)(random);
        ASSERT_EQ(Streamed(earlier, later, piece), Whole(earlier, later))
            << earlier.toStdString() << " -> " << later.toStdString() << " in pieces of " << piece;
    }
}

// A mark that would decide the first entry is doubt, and doubt is "changed": the clearing
// request never goes out on a guess.
TEST(ListComparison, AMarkInDoubtIsAChange) {
    const QByteArray earlier = "\xEF\xBB\xBF"
                               "a######b######c######";
    EXPECT_FALSE(Streamed(earlier,
                          "\xEF\xBB\xBF"
                          "a######b######",
                          3));
    EXPECT_TRUE(Streamed(earlier, "a######b######", 3));
}

// Past its bound the answer is refused, as a text answer past it is.
TEST(ListComparison, RefusesAnAnswerPastItsBound) {
    const FileList handled(QByteArray("a######b######c######"));
    ListComparison again(handled, 10);
    EXPECT_EQ(again.write("a######b##"), 10);
    EXPECT_EQ(again.write("#"), -1);
}

// A try cut short and made again from the start forgets what the first brought.
TEST(ListComparison, StartsAgainFromNothing) {
    const FileList handled(QByteArray("a######b######c######"));
    ListComparison again(handled, kLimit);
    again.write("zzz######");
    ASSERT_TRUE(again.restart());
    again.write("a######b######c######");
    EXPECT_TRUE(again.namesNoOtherEntry());
}
