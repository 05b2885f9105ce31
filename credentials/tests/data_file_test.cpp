// Data files as the programs meet them on a real disk: whatever stands in a data file's
// place, reading it never blocks and never holds more than a data file can; replacing one
// leaves the old content or the new one, each on stable storage.
#include "credentials/credential_file.h"
#include "shared/file_replace.h"
#include "testsupport/test_program_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace shared;

namespace fs = std::filesystem;

namespace {

// Ends the test program, naming what hung, when a read blocks for 10 seconds.
class Watchdog {
  public:
    explicit Watchdog(std::string what)
        : thread_([this, what = std::move(what)] {
              for (int i = 0; i < 100 && !done_; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!done_) {
                  std::fprintf(stderr, "blocked for 10 s reading %s\n", what.c_str());
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

struct Occupant {
    const char* name;
    FileFailureCause cause;
};

// What may stand in a data file's place, made at file.
void Make(const std::string& what, const fs::path& file) {
    if (what == "pipe")
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else if (what == "link to /dev/zero")
        fs::create_symlink("/dev/zero", file);
    else if (what == "folder")
        fs::create_directory(file);
    else if (what == "file past the bound")
        std::ofstream(file, std::ios::binary) << std::string(kDataFileLimit + 1, '"');
}

} // namespace

TEST(DataFile, WhatIsNoDataFileIsRefusedWithoutBlocking) {
    const Occupant occupants[] = {
        {"pipe", FileFailureCause::NotAFile},
        {"link to /dev/zero", FileFailureCause::NotAFile},
        {"folder", FileFailureCause::Unreadable},
        {"file past the bound", FileFailureCause::TooLarge},
    };
    for (const Occupant& occupant : occupants) {
        SCOPED_TRACE(occupant.name);
        TestProgramFolder folder;
        const fs::path file = CredentialFilePath(folder.path());
        Make(occupant.name, file);
        Watchdog watchdog(occupant.name);
        // The credential file through its own reader, and any data file.
        const auto credentials = ReadCredentialFile(folder.path());
        ASSERT_TRUE(std::holds_alternative<FileFailure>(credentials));
        EXPECT_EQ(std::get<FileFailure>(credentials).cause, occupant.cause);
        EXPECT_EQ(std::get<FileFailure>(credentials).file, file);
        std::string bytes;
        const auto failure = ReadDataFile(file, bytes);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->cause, occupant.cause);
        EXPECT_LE(bytes.size(), kDataFileLimit);
    }
}

TEST(DataFile, ALinkToARegularFileIsThatFile) {
    TestProgramFolder folder;
    ASSERT_FALSE(WriteCredentialFile(folder.path(), "mario", "segreta"));
    fs::rename(CredentialFilePath(folder.path()), folder.file("dat/account"));
    fs::create_symlink(folder.file("dat/account"), CredentialFilePath(folder.path()));
    const auto read = ReadCredentialFile(folder.path());
    ASSERT_TRUE(std::holds_alternative<StoredCredentials>(read));
    EXPECT_TRUE(CredentialsMatch(std::get<StoredCredentials>(read), "mario", "segreta"));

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
                                CredentialFilePath(folder.path()).string() + " 2>/dev/null";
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
