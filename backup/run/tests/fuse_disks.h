// Real file systems of the kinds operators save onto, mounted by the test through FUSE in an
// image file of its own: exFAT and FAT32 as on a USB stick, NTFS as Windows disks are mounted
// when their names must not tell case apart. Each folds letter case; none has unnamed files,
// nor a no-replace rename, and FAT and exFAT have no links. And "lying N", the test kit's own
// disk that keeps only its first N bytes of content and acknowledges every write and sync.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

// The kinds, for a test's data table.
inline QStringList FuseDiskKinds() {
    return {"exFAT", "FAT32", "NTFS ignore_case"};
}

class FuseDisk {
  public:
    explicit FuseDisk(const QString& kind) {
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            whyNot_ = QStringLiteral("/dev/fuse is missing");
            return;
        }
        mountPoint_ = work_.filePath(QStringLiteral("disk"));
        image_ = work_.filePath(QStringLiteral("disk.img"));
        QDir().mkpath(mountPoint_);
        QFile image(image_);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(64) << 20)) {
            whyNot_ = QStringLiteral("no room for a 64 MiB image in %1").arg(work_.path());
            return;
        }
        image.close();
        if (kind == u"exFAT") {
            // exfat-fuse mounts block devices only: the image through a loop device.
            run("mkfs.exfat", {image_}) && run("losetup", {"-f", "--show", image_}, &loop_) &&
                run("mount.exfat-fuse", {loop_, mountPoint_});
        } else if (kind.startsWith(u"lying ")) {
#ifdef LYING_DISK
            // The test kit's own (testsupport/lying_disk.cpp): no image, it keeps its bytes in
            // memory, so many of them.
            run(LYING_DISK, {mountPoint_, kind.sliced(6)});
#else
            whyNot_ = QStringLiteral("the lying disk is not built for this test");
#endif
        } else if (kind == u"FAT32") {
            run("mkfs.vfat", {"-F", "32", image_}) &&
                run("fusefat", {"-o", "rw+", image_, mountPoint_});
        } else {
            run("mkntfs", {"-F", "-q", image_}) &&
                run("lowntfs-3g", {"-o", "ignore_case", image_, mountPoint_});
        }
        mounted_ = whyNot_.isEmpty();
    }
    ~FuseDisk() {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {mountPoint_});
        if (!loop_.isEmpty())
            QProcess::execute(QStringLiteral("losetup"), {"-d", loop_});
    }
    FuseDisk(const FuseDisk&) = delete;
    FuseDisk& operator=(const FuseDisk&) = delete;

    bool mounted() const {
        return mounted_;
    }
    // Why it could not be mounted, for the skip message.
    QString whyNot() const {
        return whyNot_;
    }
    // A new folder on the disk.
    QString folder(const QString& name) const {
        QDir(mountPoint_).mkpath(name);
        return QDir(mountPoint_).filePath(name);
    }

  private:
    bool run(const char* tool, const QStringList& arguments, QString* output = nullptr) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
            QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/sbin"})
                .isEmpty()) {
            whyNot_ = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return false;
        }
        QProcess process;
        process.start(QString::fromLatin1(tool), arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            whyNot_ = QStringLiteral("%1 failed: %2")
                          .arg(QString::fromLatin1(tool),
                               QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
            return false;
        }
        if (output)
            *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        return true;
    }

    QTemporaryDir work_;
    QString mountPoint_;
    QString image_;
    QString loop_;
    QString whyNot_;
    bool mounted_ = false;
};

// Skips the test, saying why, when the disk could not be mounted here.
#define SKIP_UNLESS_MOUNTED(disk)                                                                  \
    do {                                                                                           \
        if (!(disk).mounted())                                                                     \
            QSKIP(qPrintable(QStringLiteral("not tried on this machine: ") + (disk).whyNot()));    \
    } while (false)
