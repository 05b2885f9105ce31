// A program folder pointing at a real local Quor server, a destination folder, a window
// without a screen and a run: what every test of the backup run starts from.
#pragma once

#include "backup/core/http_client.h"
#include "backup/run/backup_run.h"
#include "backup/run/saved_records.h"
#include "backup/run/tests/recording_window.h"
#include "testsupport/await.h"
#include "testsupport/served_files.h"
#include "testsupport/test_program_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

inline const QString& kAnswer = kClearingAnswer;

// A program folder pointing at a real local server, a destination folder, a window, a run.
struct Bench : ServedFiles {
    explicit Bench(ombrix::Disk* disk = nullptr)
        : run{program.path(), destinationOf(), window, client, programEnd.get_token(), disk} {
        setUp();
    }

    TestProgramFolder program;
    QTemporaryDir destination;
    RecordingWindow window;
    std::stop_source programEnd; // what a window's close asks for
    ombrix::HttpClient client{programEnd.get_token()};
    ombrix::BackupRun run;

    // The destination, as the window's folder says at each entry.
    std::function<QString()> destinationOf() {
        return [this] { return window.folder; };
    }

    void setUp() {
        // One try per request, unless a test of tries again shortens the waits instead.
        client.setRetryPolicy({std::chrono::milliseconds(1), std::chrono::milliseconds(1), {}});
        pointAt(baseUrl());
        window.folder = destination.path();
    }
    // The run asks another server, or a proxy in front of this one.
    void pointAt(const QString& baseUrl) {
        program.write(QStringLiteral("dat/cfg.txt"), "\"" + baseUrl.toUtf8() + "\"\r\n");
    }
    // A click on the main button, as the window's loop delivers it; returns once the run it
    // started, if any, has ended.
    void click() {
        run.click();
        TurnUntil([this] { return !run.active(); });
    }
    // A served file named by raw bytes, as a server of another code page stores it.
    void serveRaw(const QByteArray& name, const QByteArray& bytes) const {
        std::ofstream(std::filesystem::path(served.path().toStdString()) / name.toStdString(),
                      std::ios::binary)
            .write(bytes.constData(), bytes.size());
    }
    QByteArray saved(const QString& name) const {
        QFile f(destination.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    bool savedExists(const QString& name) const {
        return QFile::exists(destination.filePath(name));
    }
    int fetches(const QString& entry) const {
        return server.countOf(QuorServer::kUploadPrefix + entry.toStdString());
    }
    int clearings() const { return server.countOf(QuorServer::kClearingPath); }
    // The files in the destination, the record of saved files and its journal aside.
    QStringList destinationFiles() const {
        QStringList files = QDir(destination.path()).entryList(QDir::Files | QDir::Hidden);
        files.removeIf(ombrix::IsRecordFile);
        return files;
    }
};

// The name of the i-th file that Bench::serveNumbered serves.
inline QString Numbered(int i) {
    return QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0'));
}

// Each file served by Bench::serveNumbered, whole, and nothing else, hidden names included.
inline void ExpectNumbered(const Bench& bench, int from, int to) {
    QStringList names;
    for (int i = from; i <= to; ++i) {
        names << Numbered(i);
        QCOMPARE(bench.saved(Numbered(i)), QByteArray(100 * i, 'x'));
    }
    QCOMPARE(bench.destinationFiles(), names);
}
