// The demo server serving a folder of the test's own on 127.0.0.1, its clearing request answered
// with kClearingAnswer: the server side that every fixture of a backup run shares (the run's
// Bench, the window's Operator, the desktop services' Backup).
#pragma once

#include "demo_server/quor_server.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>
#include <system_error>

inline const QString kClearingAnswer = QStringLiteral("Copie cancellate.");

// How numbered files are named and filled: f01.txt of 100 bytes, f02.txt of 200..., unless
// another numbering is given.
struct FileNumbering {
    int first = 1;
    int digits = 2;
    std::function<int(int)> size = [](int i) { return 100 * i; };
};

struct ServedFiles {
    QTemporaryDir served;
    QuorServer server{served.path().toStdString()};

    ServedFiles() {
        server.setClearingAnswer(kClearingAnswer.toStdString());
        [this] { QVERIFY(server.start() > 0); }();
    }
    ~ServedFiles() {
        // Qt cannot name a file whose name is not UTF-8, so the folder goes by its bytes.
        std::error_code ignored;
        std::filesystem::remove_all(served.path().toStdString(), ignored);
    }
    ServedFiles(const ServedFiles&) = delete;
    ServedFiles& operator=(const ServedFiles&) = delete;

    QString baseUrl() const { return QString::fromStdString(server.baseUrl()); }
    void serve(const QString& name, const QByteArray& bytes) const {
        QFile f(served.filePath(name));
        [&] { QVERIFY(f.open(QIODevice::WriteOnly)); }();
        f.write(bytes);
    }
    void serveNumbered(int count, const FileNumbering& numbering = {}) const {
        for (int i = numbering.first; i < numbering.first + count; ++i)
            serve(QStringLiteral("f%1.txt").arg(i, numbering.digits, 10, QChar(u'0')),
                  QByteArray(numbering.size(i), 'x'));
    }
};
