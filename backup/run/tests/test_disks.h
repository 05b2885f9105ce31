// Disks for tests of saving: one that has no unnamed files (as a USB stick in vfat), one that
// records the order of the calls that make files durable and give them names, one that
// watches that no name goes while its file is open, one that refuses a body's file and one that
// changes a file after acknowledging its sync.
#pragma once

#include "backup/run/disk.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// Saves through temporary names, as on a file system without O_TMPFILE.
class NoUnnamedFilesDisk : public ombrix::Disk {
  public:
    int openUnnamed(int, std::error_code& error) override {
        error = std::make_error_code(std::errc::operation_not_supported);
        return -1;
    }
};

// Syncs slowly: a sync takes `delay` more, and says when it has begun (from the helper thread).
class SlowSyncDisk : public ombrix::Disk {
  public:
    explicit SlowSyncDisk(std::chrono::milliseconds delay) : delay_(delay) {}
    std::error_code syncFilesystem(int fd) override {
        begun = true;
        std::this_thread::sleep_for(delay_);
        return Disk::syncFilesystem(fd);
    }
    std::atomic<bool> begun = false;

  private:
    std::chrono::milliseconds delay_;
};

// Keeps, in order, "open" (a body's file made), "sync" (a file system), "fsync" (one file or
// folder), "name <name>" and whatever note() adds (from any thread).
template <typename Base> class RecordingDisk : public Base {
  public:
    std::error_code syncFilesystem(int fd) override {
        const std::error_code error = Base::syncFilesystem(fd);
        note("sync");
        return error;
    }
    std::error_code syncFile(int fd) override {
        const std::error_code error = Base::syncFile(fd);
        note("fsync");
        return error;
    }
    std::error_code linkUnnamed(int fd, int folder, const std::string& name) override {
        note("name " + name);
        return Base::linkUnnamed(fd, folder, name);
    }
    std::error_code renameNoReplace(int folder, const std::string& from,
                                    const std::string& to) override {
        note("name " + to);
        return Base::renameNoReplace(folder, from, to);
    }
    int openUnnamed(int folder, std::error_code& error) override {
        return opened(Base::openUnnamed(folder, error));
    }
    int openExclusive(int folder, const std::string& name, std::error_code& error) override {
        return opened(Base::openExclusive(folder, name, error));
    }
    void note(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    int opened(int fd) {
        if (fd >= 0)
            note("open");
        return fd;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// A recording disk of either kind: with unnamed files, or without them (temporary names).
class EitherRecordingDisk {
  public:
    explicit EitherRecordingDisk(bool temporaryNames) : temporaryNames_(temporaryNames) {}
    ombrix::Disk* disk() {
        return temporaryNames_ ? static_cast<ombrix::Disk*>(&temporary_) : &unnamed_;
    }
    void note(const std::string& event) {
        temporaryNames_ ? temporary_.note(event) : unnamed_.note(event);
    }
    std::vector<std::string> events() const {
        return temporaryNames_ ? temporary_.events() : unnamed_.events();
    }

  private:
    bool temporaryNames_;
    RecordingDisk<ombrix::Disk> unnamed_;
    RecordingDisk<NoUnnamedFilesDisk> temporary_;
};

// Notes every name removed while the file made under it is still open: a FUSE disk (FAT and
// exFAT sticks) keeps such a file in the folder, under a hidden name of its own, until it is
// closed, or for good when the program dies first.
class RemovalWatchingDisk : public ombrix::Disk {
  public:
    int openExclusive(int folder, const std::string& name, std::error_code& error) override {
        const int fd = Disk::openExclusive(folder, name, error);
        std::lock_guard lock(mutex_);
        if (fd >= 0)
            open_[fd] = name;
        return fd;
    }
    void close(int fd) override {
        {
            std::lock_guard lock(mutex_);
            open_.erase(fd);
        }
        Disk::close(fd);
    }
    void remove(int folder, const std::string& name) override {
        {
            std::lock_guard lock(mutex_);
            for (const auto& [fd, opened] : open_)
                if (opened == name)
                    removedWhileOpen_.push_back(name);
        }
        Disk::remove(folder, name);
    }
    std::vector<std::string> removedWhileOpen() const {
        std::lock_guard lock(mutex_);
        return removedWhileOpen_;
    }

  private:
    mutable std::mutex mutex_;
    std::map<int, std::string> open_;
    std::vector<std::string> removedWhileOpen_;
};

// Refuses to make the second body's file without a name (an I/O error), as a failing disk does.
class SecondFileRefusedDisk : public ombrix::Disk {
  public:
    int openUnnamed(int folder, std::error_code& error) override {
        if (++made_ == 2) {
            error = std::make_error_code(std::errc::io_error);
            return -1;
        }
        return Disk::openUnnamed(folder, error);
    }

  private:
    int made_ = 0;
};

// Acknowledges every sync, then changes the first byte of the file it was handed, as a disk that
// keeps something else than it was given; the change is on the medium too.
class ByteFlippingDisk : public ombrix::Disk {
  public:
    std::error_code syncFilesystem(int fd) override {
        const std::error_code synced = Disk::syncFilesystem(fd);
        char first = 0;
        if (!flipped_ && ::pread(fd, &first, 1, 0) == 1) {
            first = static_cast<char>(first ^ 0x20);
            flipped_ = ::pwrite(fd, &first, 1, 0) == 1 && ::fsync(fd) == 0;
        }
        return synced;
    }

  private:
    bool flipped_ = false;
};
