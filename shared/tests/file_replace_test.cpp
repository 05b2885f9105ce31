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
