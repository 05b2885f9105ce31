// Data files as the programs meet them on a real disk: whatever stands in a data file's
// place, reading it never blocks and never holds more than a data file can; replacing one
// leaves the old content or the new one, each on stable storage.
#include "shared/file_replace.h"
#include "testsupport/data_file_occupants.h"
#include "testsupport/test_program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>

#include <unistd.h>

using namespace shared;

namespace fs = std::filesystem;

TEST(DataFile, WhatIsNoDataFileIsRefusedWithoutBlocking) {
    for (const Occupant& occupant : kOccupants) {
        SCOPED_TRACE(occupant.name);
        TestProgramFolder folder;
        const fs::path file = folder.file("txt/backup.txt");
        MakeOccupant(occupant.name, file);
        Watchdog watchdog(occupant.name);
        std::string bytes;
        const auto failure = ReadDataFile(file, bytes);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->cause, occupant.cause);
        EXPECT_LE(bytes.size(), kDataFileLimit);
    }
}

TEST(DataFile, ALinkToARegularFileIsThatFile) {
    TestProgramFolder folder;
    folder.write("dat/cfg.txt", std::string(kDataFileLimit, ' '));
    std::string bytes;
    EXPECT_FALSE(ReadDataFile(folder.file("dat/cfg.txt"), bytes));
    EXPECT_EQ(bytes.size(), kDataFileLimit);
}

// A link in a data file's place is read only when root put it in a folder that only root may
// write, as the package's dat/cfg.txt: any other is one that a member of the group could plant
// to have another member's program read a file of theirs.
TEST(DataFile, OnlyRootsLinkInRootsFolderIsFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "not root: links of root's and of another user's cannot be made here";
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* name;
        uid_t linkOwner;
        uid_t folderOwner;
        fs::perms folderMode;
        bool followed;
    };
    const fs::perms kRootsOnly = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;
    const Case cases[] = {
        {"root's link in root's folder", 0, 0, kRootsOnly, true},
        {"another user's link in root's folder", kOther, 0, kRootsOnly, false},
        {"root's link in a folder its group may write", 0, 0,
         kRootsOnly | fs::perms::group_write | fs::perms::set_gid, false},
        {"root's link in a folder anyone may write", 0, 0,
         kRootsOnly | fs::perms::others_write | fs::perms::sticky_bit, false},
        {"root's link in another user's folder", 0, kOther, kRootsOnly, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProgramFolder folder;
        folder.write("dat/elsewhere", "\"segreto\"\r\n");
        const fs::path link = folder.file("txt/path.txt");
        fs::create_symlink(folder.file("dat/elsewhere"), link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        fs::permissions(folder.file("txt"), c.folderMode);
        ASSERT_EQ(::chown(folder.file("txt").c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0);
        std::string bytes;
        const auto failure = ReadDataFile(link, bytes);
        if (c.followed) {
            EXPECT_FALSE(failure);
            EXPECT_EQ(bytes, "\"segreto\"\r\n");
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->cause, FileFailureCause::Link);
            EXPECT_EQ(failure->file, link);
            EXPECT_TRUE(bytes.empty());
        }
    }
}

// The order of the calls that replace a file, as strace sees them: the new content synced
// before its rename, the folder synced after it.
TEST(DataFile, AReplacedFileIsSyncedBeforeItsRenameAndItsFolderAfter) {
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed: the order of the syncs is not watched";
    TestProgramFolder folder;
    const fs::path log = folder.file("dat/strace.log");
    const std::string command = "strace -f -qq -e trace=openat,fsync,fdatasync,rename,renameat,"
                                "renameat2 -o " +
                                log.string() + " " REPLACE_ONE_FILE " " +
                                folder.file("txt/backup.txt").string() + " 2>/dev/null";
    const int status = std::system(command.c_str());
    if (status != 0 && !fs::exists(log))
        GTEST_SKIP() << "strace cannot trace here (no ptrace): the order of the syncs is not "
                        "watched";
    ASSERT_EQ(status, 0);
    std::ifstream in(log);
    std::map<std::string, std::string> opened; // descriptor: what it was last opened for
    std::vector<std::string> steps;
    std::string line;
    const std::regex open(R"re(openat\(AT_FDCWD, "([^"]*)".*= (\d+)$)re");
    const std::regex sync(R"re(f(?:data)?sync\((\d+)\))re");
    for (std::smatch match; std::getline(in, line);) {
        if (std::regex_search(line, match, open)) {
            opened[match[2]] = match[1].str().ends_with(".tmp")                ? "file"
                               : match[1].str() == folder.file("txt").string() ? "folder"
                                                                               : "other";
        } else if (std::regex_search(line, match, sync)) {
            steps.push_back("sync " + opened[match[1]]);
        } else if (line.find("rename") != std::string::npos) {
            steps.push_back("rename");
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"sync file", "rename", "sync folder"}));
    EXPECT_EQ(folder.read("txt/backup.txt"), "replaced");
}
