// The kit of the saving tests: the disks a body is kept on, a small file system of the test's
// own, the files below a folder, and the order of opens, syncs and names in a disk's log.
#pragma once

#include "backup/run/disk.h"
#include "backup/run/saved_records.h"
#include "backup/run/tests/test_disks.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Every regular file below folder, links not followed, as relative paths, sorted; the record
// of saved files and its journal are not among them.
inline QStringList FilesBelow(const QString& folder) {
    QStringList files;
    std::error_code ignored;
    for (const auto& item :
         std::filesystem::recursive_directory_iterator(folder.toStdString(), ignored))
        if (item.symlink_status().type() == std::filesystem::file_type::regular &&
            !ombrix::IsRecordFile(QString::fromStdString(item.path().filename().string())))
            files << QString::fromStdString(
                std::filesystem::relative(item.path(), folder.toStdString()).string());
    files.sort();
    return files;
}

inline std::unique_ptr<ombrix::Disk> DiskFor(bool temporaryNames) {
    if (temporaryNames)
        return std::make_unique<NoUnnamedFilesDisk>();
    return std::make_unique<ombrix::Disk>();
}

// The two ways a body is kept until it is named: a file system with unnamed files, and one
// without them (temporary names).
inline void AddDiskKinds() {
    QTest::addColumn<bool>("temporaryNames");
    QTest::newRow("unnamed files") << false;
    QTest::newRow("temporary names") << true;
}

// A small file system of its own (tmpfs with these options), where the test may mount one.
struct SmallDisk {
    QTemporaryDir mountPoint;
    bool mounted = false;
    explicit SmallDisk(const char* options) {
        mounted =
            ::mount("tmpfs", mountPoint.path().toLocal8Bit().constData(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk() {
        if (mounted)
            ::umount2(mountPoint.path().toLocal8Bit().constData(), MNT_DETACH);
    }
};

// Where the bodies' files were made, the syncs and the names stand in a disk's log.
struct SavingOrder {
    std::vector<std::size_t> opens, syncs, names;
};

// The k-th file opened is the k-th named, and a sync stands between the two (a file opened
// after the last name may have been dropped).
inline SavingOrder ExpectASyncBeforeEachName(const std::vector<std::string>& log) {
    SavingOrder order;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] == "open")
            order.opens.push_back(i);
        else if (log[i] == "sync")
            order.syncs.push_back(i);
        else if (log[i].starts_with("name "))
            order.names.push_back(i);
    }
    [&] {
        QVERIFY(order.names.size() <= order.opens.size());
        for (std::size_t k = 0; k < order.names.size(); ++k) {
            const bool synced = std::any_of(order.syncs.begin(), order.syncs.end(), [&](auto s) {
                return order.opens[k] < s && s < order.names[k];
            });
            QVERIFY2(synced, log[order.names[k]].c_str());
        }
    }();
    return order;
}
