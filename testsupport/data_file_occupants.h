// What may stand in a data file's place on a real disk, for the tests of reading one: a pipe,
// a link to a device, a folder, a file past the bound; and a watchdog that ends the test
// program, naming what hung, when a read blocks for 10 seconds.
#pragma once

#include "shared/failure.h"
#include "shared/file_replace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>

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
    shared::FileFailureCause cause;
};

// Each occupant, and the failure a read of it gives.
inline const Occupant kOccupants[] = {
    {"pipe", shared::FileFailureCause::NotAFile},
    {"link to /dev/zero", shared::FileFailureCause::NotAFile},
    {"folder", shared::FileFailureCause::Unreadable},
    {"file past the bound", shared::FileFailureCause::TooLarge},
};

// Makes the occupant named what at file.
inline void MakeOccupant(const std::string& what, const std::filesystem::path& file) {
    if (what == "pipe")
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else if (what == "link to /dev/zero")
        std::filesystem::create_symlink("/dev/zero", file);
    else if (what == "folder")
        std::filesystem::create_directory(file);
    else if (what == "file past the bound")
        std::ofstream(file, std::ios::binary) << std::string(shared::kDataFileLimit + 1, '"');
}
