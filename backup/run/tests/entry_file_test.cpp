#include "backup/run/entry_file.h"

#include <gtest/gtest.h>

// Which names of the list may become a file below the destination: none that climbs out of
// it, names an existing folder or holds a NUL; "/" and "\" both part the segments.
TEST(EntryName, OnlyNamesThatStayBelowTheDestination) {
    const struct {
        QString entry;
        bool safe;
    } cases[] = {
        {"a.txt", true},
        {"sub/a.txt", true},
        {"a\\b.txt", true},
        {"a..b", true},
        {"...", true},
        {"..a", true},
        {"a..", true},
        {".a", true},
        {"a.", true},
        {"sub/.nascosto", true},
        {"a//b", true},
        {"a/./b", true},
        {"a\\", true},
        {"", false},
        {"/a", false},
        {"\\a", false},
        {"a/", false},
        {".", false},
        {"..", false},
        {"../a", false},
        {"a/..", false},
        {"a/../b", false},
        {"a\\..\\b", false},
        {"sub\\..", false},
        {"a/.", false},
        {"a\\.", false},
        {QString::fromUtf16(u"a\0b", 3), false},
        {QString::fromUtf16(u"a.txt\0", 6), false},
    };
    for (const auto& [entry, safe] : cases)
        EXPECT_EQ(ombrix::IsSafeEntryName(entry), safe) << entry.toStdString();
}
