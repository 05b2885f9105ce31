// A file found under an entry's name is skipped only when the folder's record knows it as the
// server's; any other is compared with what the server sends, and a different one is kept beside
// it. Against the demo server, in real folders and on the FUSE disks operators save onto.
#include "backup/run/entry_file.h"
#include "backup/run/saved_records.h"
#include "backup/run/tests/fuse_disks.h"
#include "backup/run/tests/run_bench.h"
#include "backup/run/tests/saving_kit.h"
#include "desktop/failure_text.h"
#include "testsupport/fault_proxy.h"
#include "testsupport/nginx_server.h"
#include "testsupport/quor_folder.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

using namespace ombrix;
using namespace shared;

namespace {

using Files = QMap<QString, QByteArray>;

const QByteArray kServers = QByteArray("the server's photo, ") + QByteArray(5000, 'p');

void Write(const QString& folder, const Files& files) {
    for (auto file = files.begin(); file != files.end(); ++file) {
        const QString path = QDir(folder).filePath(file.key());
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.value());
    }
}

// The files in folder, records set aside aside.
Files Read(const QString& folder) {
    Files files;
    for (const QString& name : FilesBelow(folder)) {
        if (name.startsWith(QLatin1StringView(SavedRecords::kRecordName)))
            continue;
        QFile in(QDir(folder).filePath(name));
        if (in.open(QIODevice::ReadOnly))
            files[name] = in.readAll();
    }
    return files;
}

QString BesideNote(const QString& taken, const QString& given) {
    return RunNoteText({RunNoteKind::SavedBeside, taken, given, {}});
}

// Serves entry with kServers' bytes, after another file (a list names two at least).
void ServeOne(Bench& bench, const QString& entry) {
    QDir(bench.served.path()).mkpath(QFileInfo(entry).path());
    bench.serve(entry, kServers);
    bench.serve(QStringLiteral("altro.txt"), "altro");
    bench.server.setListText("altro.txt######" + entry.toStdString() + "######");
}

// Runs sql on the database at path; whether it could.
bool Execute(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// The inode that the record at path holds for entry's file; 0 when it has none.
qint64 RecordedInode(const QString& path, const QString& entry) {
    sqlite3* db = nullptr;
    sqlite3_stmt* row = nullptr;
    qint64 inode = 0;
    const QByteArray key = entry.toUtf8();
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT inode FROM saved WHERE entry = ?1", -1, &row, nullptr) ==
            SQLITE_OK &&
        sqlite3_bind_text(row, 1, key.constData(), int(key.size()), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_step(row) == SQLITE_ROW)
        inode = sqlite3_column_int64(row, 0);
    sqlite3_finalize(row);
    sqlite3_close_v2(db);
    return inode;
}

// What SQLite's own check says of the database at path.
QByteArray IntegrityCheck(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_stmt* check = nullptr;
    QByteArray said = "not opened";
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW)
        said = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
    sqlite3_close_v2(db);
    return said;
}

// What the folder holds once the other file is saved beside files.
Files WithTheOther(Files files) {
    files[QStringLiteral("altro.txt")] = "altro";
    return files;
}

} // namespace

class SavedRecordsTest : public QObject {
    Q_OBJECT
  private slots:
    void aTakenNameIsComparedWithTheServersFile_data();
    void aTakenNameIsComparedWithTheServersFile();
    void aTakenNameOnTheDisksOperatorsUse_data();
    void aTakenNameOnTheDisksOperatorsUse();
    void theRecordDecidesWhatTheNextRunAsks_data();
    void theRecordDecidesWhatTheNextRunAsks();
    void aFileKeptBesideIsComparedWithThatCopyAfterAClearing();
    void aResumedRunAsksNothingForWhatItSaved();
    void afterAClearingThatDeletedNothingOnlyConditionalRequestsGoOut();
    void theRecordOnTheDisksOperatorsUse_data();
    void theRecordOnTheDisksOperatorsUse();
    void theRecordInAGroupsFolderIsTheGroups();
    void aClearingFromAnotherFolderIsKnownInEveryFolder();
    void twoRunsIntoOneFolderAtOnce();
    void manySavedFilesAreTrustedFromMemory();
    void whatCannotBeWrittenDecidesTheClearing_data();
    void whatCannotBeWrittenDecidesTheClearing();
    void besideNames_data();
    void besideNames();
};

void SavedRecordsTest::aTakenNameIsComparedWithTheServersFile_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<Files>("before");  // in the folder before the run
    QTest::addColumn<QString>("given"); // where the server's file is kept; "" when not again
    QTest::addColumn<bool>("temporaryNames");
    QByteArray flipped = kServers;
    flipped[4000] = 'q';
    for (const bool temporaryNames : {false, true}) {
        const char* mode = temporaryNames ? " (temporary names)" : "";
        QTest::addRow("the same bytes%s", mode)
            << "foto.jpg" << Files{{"foto.jpg", kServers}} << "" << temporaryNames;
        QTest::addRow("other bytes%s", mode) << "foto.jpg" << Files{{"foto.jpg", "an older photo"}}
                                             << "foto (2).jpg" << temporaryNames;
        QTest::addRow("as long, one byte other%s", mode)
            << "foto.jpg" << Files{{"foto.jpg", flipped}} << "foto (2).jpg" << temporaryNames;
        QTest::addRow("the name beside taken too%s", mode)
            << "foto.jpg" << Files{{"foto.jpg", "older"}, {"foto (2).jpg", "another"}}
            << "foto (3).jpg" << temporaryNames;
        QTest::addRow("in a subfolder%s", mode)
            << "sotto/foto.jpg" << Files{{"sotto/foto.jpg", "older"}} << "sotto/foto (2).jpg"
            << temporaryNames;
        QTest::addRow("no extension%s", mode)
            << "LEGGIMI" << Files{{"LEGGIMI", "older"}} << "LEGGIMI (2)" << temporaryNames;
    }
}

void SavedRecordsTest::aTakenNameIsComparedWithTheServersFile() {
    QFETCH(QString, entry);
    QFETCH(Files, before);
    QFETCH(QString, given);
    QFETCH(bool, temporaryNames);
    const std::unique_ptr<Disk> disk = DiskFor(temporaryNames);
    Bench bench(disk.get());
    ServeOne(bench, entry);
    Write(bench.destination.path(), before);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    Files after = WithTheOther(before);
    if (!given.isEmpty())
        after[given] = kServers;
    QCOMPARE(Read(bench.destination.path()), after);
    QCOMPARE(bench.window.list.contains(BesideNote(entry, given)), !given.isEmpty());
    QCOMPARE(bench.fetches(entry), 1);
    QCOMPARE(bench.clearings(), 1);
}

void SavedRecordsTest::aTakenNameOnTheDisksOperatorsUse_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : FuseDiskKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// The disks that fold case and have neither links nor a no-replace rename. The names have no
// letters: a folder that does not keep case (NTFS with ignore_case) refuses a file found under
// a name with letters, whatever the record says.
void SavedRecordsTest::aTakenNameOnTheDisksOperatorsUse() {
    QFETCH(QString, kind);
    FuseDisk disk(kind);
    SKIP_UNLESS_MOUNTED(disk);
    Bench bench;
    bench.window.folder = disk.folder(QStringLiteral("backup"));
    ServeOne(bench, QStringLiteral("2024-01"));
    Write(bench.window.folder, {{"2024-01", "older"}});
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(Read(bench.window.folder),
             WithTheOther({{"2024-01", "older"}, {"2024-01 (2)", kServers}}));
    QVERIFY(bench.window.list.contains(BesideNote("2024-01", "2024-01 (2)")));
    QCOMPARE(bench.clearings(), 1);
}

void SavedRecordsTest::theRecordDecidesWhatTheNextRunAsks_data() {
    QTest::addColumn<QString>("between"); // what happens between the two runs
    QTest::addColumn<int>("fetches");     // requests for the file in the second run
    QTest::addColumn<Files>("after");
    QTest::addColumn<QString>("note"); // a fragment of the second run's last line, if any
    const Files one{{"foto.jpg", kServers}};
    QTest::newRow("nothing") << "nothing" << 0 << one << "";
    QTest::newRow("the operator changed the file")
        << "changed" << 1 << Files{{"foto.jpg", kServers + "!"}, {"foto (2).jpg", kServers}}
        << "era un altro file";
    QTest::newRow("the record deleted") << "deleted" << 1 << one << "";
    QTest::newRow("the record truncated")
        << "truncated" << 1 << one << "è stato messo da parte come";
    QTest::newRow("the record overwritten with garbage")
        << "garbage" << 1 << one << "è stato messo da parte come";
    QTest::newRow("a link where the record was") << "link" << 1 << one << "messo da parte";
    QTest::newRow("a record of the version before") << "older" << 1 << one << "";
    QTest::newRow("the server answered the clearing request") << "cleared" << 1 << one << "";
}

// A first run saves the file and the server refuses to clear (so that nothing but the row tells
// the second run what the file is), or clears; then the second run asks as the record says.
void SavedRecordsTest::theRecordDecidesWhatTheNextRunAsks() {
    QFETCH(QString, between);
    QFETCH(int, fetches);
    QFETCH(Files, after);
    QFETCH(QString, note);
    Bench bench;
    ServeOne(bench, QStringLiteral("foto.jpg"));
    bench.server.setClearingStatus(between == u"cleared" ? 200 : 500);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    bench.click(); // back to idle
    const QString record = bench.destination.filePath(SavedRecords::kRecordName);
    QVERIFY(QFile::exists(record));
    QTemporaryDir elsewhere;
    if (between == u"changed") {
        QFile photo(bench.destination.filePath("foto.jpg"));
        QVERIFY(photo.open(QIODevice::Append));
        photo.write("!");
    } else if (between == u"deleted") {
        QVERIFY(QFile::remove(record));
    } else if (between == u"truncated") {
        QVERIFY(QFile::resize(record, QFileInfo(record).size() / 2));
    } else if (between == u"garbage") {
        QFile damaged(record);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'g'));
    } else if (between == u"older") { // it counted the clearing requests in each folder
        QVERIFY(Execute(record, "ALTER TABLE saved RENAME COLUMN mark TO clearings; CREATE TABLE "
                                "servers (server TEXT PRIMARY KEY, clearings INTEGER NOT NULL); "
                                "PRAGMA user_version = 1"));
    } else if (between == u"link") {
        QVERIFY(QFile::rename(record, elsewhere.filePath("r")));
        QVERIFY(QFile::link(elsewhere.filePath("r"), record));
    }
    bench.server.clearLog();
    bench.window.list.clear();
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.fetches(QStringLiteral("foto.jpg")), fetches);
    QCOMPARE(Read(bench.destination.path()), WithTheOther(after));
    if (note.isEmpty())
        QVERIFY(!bench.window.list.contains(QStringLiteral("registro")));
    else
        QVERIFY2(bench.window.list.contains(note), qPrintable(bench.window.list));
    QCOMPARE(bench.clearings(), 1);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files).size(), between == u"link" ? 1 : 0);
    // The record set aside or begun anew knows the file now: a third run asks nothing for it.
    bench.click();
    bench.server.clearLog();
    bench.click();
    QCOMPARE(bench.fetches(QStringLiteral("foto.jpg")), between == u"cleared" ? 1 : 0);
}

// The server's foto.jpg was kept beside an older one; the server keeps its files whatever the
// clearing request says. Each later run compares the server's file with the copy beside, not
// with the older file, and keeps no third copy.
void SavedRecordsTest::aFileKeptBesideIsComparedWithThatCopyAfterAClearing() {
    Bench bench;
    ServeOne(bench, QStringLiteral("foto.jpg"));
    Write(bench.destination.path(), {{"foto.jpg", "older"}});
    const Files kept = WithTheOther({{"foto.jpg", "older"}, {"foto (2).jpg", kServers}});
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(Read(bench.destination.path()), kept);
    for (int run = 2; run <= 3; ++run) {
        bench.click(); // back to idle
        bench.server.clearLog();
        bench.window.list.clear();
        bench.click();
        QCOMPARE(bench.window.failures, QStringList());
        QCOMPARE(bench.fetches(QStringLiteral("foto.jpg")), 1);
        QCOMPARE(Read(bench.destination.path()), kept);
        QVERIFY(!bench.window.list.contains(QStringLiteral("era un altro file")));
        QCOMPARE(bench.clearings(), 1);
    }
}

// A run stopped after some files: the next asks nothing for them, and clears once. The stop is
// clicked while f03.txt, slow, is in hand: the later files, asked for ahead, may all have come.
void SavedRecordsTest::aResumedRunAsksNothingForWhatItSaved() {
    Bench bench;
    bench.serveNumbered(8);
    bench.server.setSlowBody(Numbered(3).toStdString(), std::chrono::milliseconds(30), 5);
    bench.window.onEntry = [&](const QString& entry) {
        if (entry == Numbered(3))
            QTimer::singleShot(0, &bench.client, [&] { bench.run.click(); });
    };
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Riprendi"));
    const QStringList saved = bench.destinationFiles();
    QVERIFY(saved.size() >= 3);
    bench.window.onEntry = {};
    bench.server.clearLog();
    bench.click();
    QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
    for (const QString& name : saved)
        QCOMPARE(bench.fetches(name), 0);
    ExpectNumbered(bench, 1, 8);
    QCOMPARE(bench.clearings(), 1);
}

// nginx keeps its files whatever the clearing request says: the second run asks for each file
// only if it changed, gets 304 for each, saves nothing again and clears again; so does a third.
void SavedRecordsTest::afterAClearingThatDeletedNothingOnlyConditionalRequestsGoOut() {
    QuorFolder served;
    const QStringList names{"a.txt", "b.bin"};
    for (const QString& name : names) {
        WriteFile(served.file(name), QByteArray(256 * 1024, name[0].toLatin1()));
        // Its date names its bytes only when older than the answer by a second at least.
        QFile file(served.file(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    served.list(names);
    NginxServer nginx(served.root.path());
    QVERIFY2(nginx.running(), "nginx did not start");
    FaultProxy proxy(nginx.port());
    QList<QByteArray> asked;
    proxy.onRequest = [&](const QByteArray& request) { asked << request; };
    Bench bench;
    bench.pointAt(proxy.baseUrl());
    const auto forFiles = [&] {
        QList<QByteArray> files;
        for (const QByteArray& request : asked)
            if (request.contains(" /quor/img_upload/a.txt ") ||
                request.contains(" /quor/img_upload/b.bin "))
                files << request;
        return files;
    };
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(forFiles().size(), 2);
    for (int run = 2; run <= 3; ++run) {
        bench.click(); // back to idle
        asked.clear();
        const qint64 sentBefore = proxy.bytesSent();
        bench.click();
        QCOMPARE(bench.window.failures, QStringList());
        QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
        QCOMPARE(forFiles().size(), 2);
        for (const QByteArray& request : forFiles())
            QVERIFY2(request.contains("If-None-Match: "), request.constData());
        QVERIFY2(proxy.bytesSent() - sentBefore < 64 * 1024,
                 qPrintable(QString::number(proxy.bytesSent() - sentBefore)));
        QCOMPARE(bench.destinationFiles(), names);
        QCOMPARE(std::count_if(asked.begin(), asked.end(),
                               [](const QByteArray& request) {
                                   return request.contains(QuorServer::kClearingPath);
                               }),
                 1);
    }
}

void SavedRecordsTest::theRecordOnTheDisksOperatorsUse_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("damaged");
    for (const QString& kind : FuseDiskKinds()) {
        QTest::addRow("%s", qPrintable(kind)) << kind << false;
        QTest::addRow("%s, the record damaged", qPrintable(kind)) << kind << true;
    }
}

// The record is kept, trusted and set aside on the disks that a syncfs does not reach.
void SavedRecordsTest::theRecordOnTheDisksOperatorsUse() {
    QFETCH(QString, kind);
    QFETCH(bool, damaged);
    FuseDisk disk(kind);
    SKIP_UNLESS_MOUNTED(disk);
    Bench bench;
    bench.window.folder = disk.folder(QStringLiteral("backup"));
    const QStringList names{"1", "2", "3"}; // no letters: see aTakenNameOnTheDisksOperatorsUse
    for (const QString& name : names)
        bench.serve(name, name.toUtf8().repeated(100));
    bench.server.setListText("1######2######3######");
    bench.server.setClearingStatus(500);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    bench.click();
    const QString record = QDir(bench.window.folder).filePath(SavedRecords::kRecordName);
    if (damaged) {
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'g'));
    }
    // A FUSE disk of the FAT family may number a file anew once the kernel forgets it (under
    // memory pressure): not the same file as far as the record can tell, so it is compared.
    std::map<QString, qint64> inodes;
    for (const QString& name : names)
        inodes[name] = damaged ? 0 : RecordedInode(record, name);
    bench.server.clearLog();
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    for (const QString& name : names) {
        const QFileInfo file(QDir(bench.window.folder).filePath(name));
        struct stat now {};
        QVERIFY(::stat(QFile::encodeName(file.filePath()).constData(), &now) == 0);
        const bool renumbered = !damaged && qint64(now.st_ino) != inodes[name];
        QCOMPARE(bench.fetches(name), damaged || renumbered ? 1 : 0);
    }
    QCOMPARE(Read(bench.window.folder), (Files{{"1", QByteArray("1").repeated(100)},
                                               {"2", QByteArray("2").repeated(100)},
                                               {"3", QByteArray("3").repeated(100)}}));
    QCOMPARE(bench.window.list.contains(QStringLiteral("messo da parte")), damaged);
}

// The package's shared folder: every member of its group saves into it.
void SavedRecordsTest::theRecordInAGroupsFolderIsTheGroups() {
    Bench bench;
    QVERIFY(::chmod(bench.destination.path().toLocal8Bit().constData(), 02775) == 0);
    bench.serveNumbered(2);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    struct stat record {};
    QVERIFY(::stat(bench.destination.filePath(SavedRecords::kRecordName).toLocal8Bit().constData(),
                   &record) == 0);
    QCOMPARE(record.st_mode & (S_IRGRP | S_IWGRP), static_cast<mode_t>(S_IRGRP | S_IWGRP));
}

// The server's files saved into one folder, a clearing refused, then a clearing answered 2xx
// by a run into another folder: the server may list a new file of an old name, and a run into
// the first folder fetches it and keeps it beside the old one.
void SavedRecordsTest::aClearingFromAnotherFolderIsKnownInEveryFolder() {
    Bench bench;
    ServeOne(bench, QStringLiteral("foto.jpg"));
    bench.server.setClearingStatus(500);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    bench.click(); // back to idle
    QTemporaryDir other;
    bench.window.folder = other.path();
    bench.server.setClearingStatus(200);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.clearings(), 2);
    bench.click();
    bench.serve(QStringLiteral("foto.jpg"), "a new photo");
    bench.window.folder = bench.destination.path();
    bench.window.list.clear();
    bench.server.clearLog();
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    QCOMPARE(bench.fetches(QStringLiteral("foto.jpg")), 1);
    QCOMPARE(Read(bench.destination.path()),
             WithTheOther({{"foto.jpg", kServers}, {"foto (2).jpg", "a new photo"}}));
    QVERIFY(bench.window.list.contains(BesideNote("foto.jpg", "foto (2).jpg")));
    QCOMPARE(bench.clearings(), 1);
}

// Two operators' runs into one folder at once, each from a server of its own (the package's
// shared folder): both write their rows into the one record, which stays whole, and a third
// run of each trusts what its first saved.
void SavedRecordsTest::twoRunsIntoOneFolderAtOnce() {
    std::array<Bench, 2> benches;
    for (int i = 0; i < 2; ++i) {
        benches[i].window.folder = benches[0].destination.path();
        benches[i].serveNumbered(200, {.first = 1 + 200 * i});
        benches[i].server.setClearingStatus(500); // the rows stay trusted
    }
    const auto bothClick = [&] {
        for (Bench& bench : benches)
            bench.run.click();
        TurnUntil([&] { return !benches[0].run.active() && !benches[1].run.active(); });
    };
    bothClick();
    for (const Bench& bench : benches) {
        QCOMPARE(bench.window.failures, QStringList());
        QCOMPARE(bench.window.caption, QStringLiteral("Salvataggio Terminato"));
        QVERIFY2(!bench.window.list.contains(QStringLiteral("registro")),
                 qPrintable(bench.window.list));
    }
    QCOMPARE(IntegrityCheck(benches[0].destination.filePath(SavedRecords::kRecordName)), "ok");
    bothClick(); // back to idle
    for (Bench& bench : benches)
        bench.server.clearLog(), bench.window.list.clear();
    bothClick();
    for (const Bench& bench : benches) {
        QCOMPARE(bench.window.failures, QStringList());
        QVERIFY2(!bench.window.list.contains(QStringLiteral("registro")),
                 qPrintable(bench.window.list));
        QCOMPARE(bench.fetches(Numbered(1)) + bench.fetches(Numbered(201)), 0);
    }
    QCOMPARE(benches[0].destinationFiles().size(), 400);
    for (int i = 1; i <= 400; ++i)
        QCOMPARE(benches[0].saved(Numbered(i)).size(), 100 * i);
}

// A run over many saved files, answered row by row by the record and, as they are read on a
// helper thread, from what it trusts in memory: a file the operator changed, or another put in
// place of one, among them is still compared, and kept beside.
void SavedRecordsTest::manySavedFilesAreTrustedFromMemory() {
    Bench bench;
    bench.serveNumbered(400);
    bench.server.setClearingStatus(500); // the rows stay trusted
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    bench.click(); // back to idle
    Write(bench.destination.path(), {{Numbered(350), "changed"}});
    QVERIFY(QFile::remove(bench.destination.filePath(Numbered(390))));
    QVERIFY(QFile::copy(bench.destination.filePath(Numbered(389)),
                        bench.destination.filePath(Numbered(390))));
    bench.server.clearLog();
    bench.window.list.clear();
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    for (int i = 1; i <= 400; ++i)
        QCOMPARE(bench.fetches(Numbered(i)), i == 350 || i == 390 ? 1 : 0);
    QVERIFY(bench.window.list.contains(BesideNote(Numbered(350), "f350 (2).txt")));
    QCOMPARE(bench.saved(QStringLiteral("f390 (2).txt")), QByteArray(39000, 'x'));
}

// A file that cannot be written, renamed or replaced (chattr +i: not even root may): the
// folder's record costs the run requests only; the program's register of clearing requests,
// without which a later run could trust a file the server has forgotten, stops the clearing.
void SavedRecordsTest::whatCannotBeWrittenDecidesTheClearing_data() {
    QTest::addColumn<QString>("immutable"); // relative to the program folder, or the record
    QTest::addColumn<int>("clearings");
    QTest::newRow("the folder's record") << QString() << 1;
    QTest::newRow("the register") << QStringLiteral("txt/cancellazioni") << 0;
    QTest::newRow("txt/ with no register") << QStringLiteral("txt") << 0;
}

void SavedRecordsTest::whatCannotBeWrittenDecidesTheClearing() {
    QFETCH(QString, immutable);
    QFETCH(int, clearings);
    Bench bench;
    bench.serveNumbered(2);
    bench.server.setClearingStatus(500);
    bench.click();
    QCOMPARE(bench.window.failures, QStringList());
    bench.click(); // back to idle
    const QString registerPath = bench.program.file(QStringLiteral("txt/cancellazioni"));
    QVERIFY(QFile::exists(registerPath));
    if (immutable == u"txt")
        QVERIFY(QFile::remove(registerPath));
    const QString path = immutable.isEmpty() ? bench.destination.filePath(SavedRecords::kRecordName)
                                             : bench.program.file(immutable);
    if (QProcess::execute(QStringLiteral("chattr"), {"+i", path}) != 0)
        QSKIP("this file system has no immutable files (chattr +i): not tried here");
    const auto mutableAgain = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("chattr"), {"-i", path});
    });
    bench.server.clearLog();
    bench.window.list.clear();
    bench.server.setClearingStatus(200);
    bench.click();
    QCOMPARE(bench.fetches(Numbered(1)), 1); // compared, not trusted
    QCOMPARE(bench.clearings(), clearings);
    ExpectNumbered(bench, 1, 2);
    if (clearings) {
        QCOMPARE(bench.window.failures, QStringList());
        QVERIFY2(bench.window.list.contains(QStringLiteral("Impossibile usare il registro")),
                 qPrintable(bench.window.list));
        return;
    }
    QCOMPARE(bench.window.failures.size(), 1);
    QVERIFY2(bench.window.failures[0].startsWith(
                 QStringLiteral("Impossibile aggiornare il registro dei file salvati %1: ")
                     .arg(registerPath)),
             qPrintable(bench.window.failures[0]));
    QVERIFY(bench.window.failures[0].endsWith(
        QStringLiteral("La richiesta di cancellare le copie sul server non è stata inviata.")));
}

void SavedRecordsTest::besideNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("beside");
    QTest::newRow("an extension") << "foto.jpg"
                                  << "foto (2).jpg";
    QTest::newRow("two extensions") << "archivio.tar.gz"
                                    << "archivio.tar (2).gz";
    QTest::newRow("none") << "LEGGIMI"
                          << "LEGGIMI (2)";
    QTest::newRow("a hidden name") << ".profilo"
                                   << ".profilo (2)";
    QTest::newRow("a hidden name with an extension") << ".profilo.txt"
                                                     << ".profilo (2).txt";
    QTest::newRow("a final dot") << "nota."
                                 << "nota (2).";
}

void SavedRecordsTest::besideNames() {
    QFETCH(QString, name);
    QFETCH(QString, beside);
    QCOMPARE(QString::fromStdString(BesideName(name.toStdString(), 2)), beside);
}

QTEST_MAIN(SavedRecordsTest)
#include "saved_records_test.moc"
