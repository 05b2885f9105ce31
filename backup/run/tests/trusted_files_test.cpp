// What a record trusts, read into memory on a helper thread: the files saved under their own
// names from this run's server under its mark, each by its entry and its file's identity; no
// other file, and nothing from a record that cannot be read.
#include "backup/run/saved_records.h"
#include "backup/run/trusted_files.h"
#include "shared/text_codec.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace ombrix;

namespace {

const QString kServer = QStringLiteral("http://127.0.0.1:8080/quorbackup/quorbackuplog.sav");
constexpr std::int64_t kMark = 7;
constexpr FileIdentity kFoto{1, 2, 3, 4};
constexpr FileIdentity kSotto{1, 5, 6, 7};

// A record in folder with one row for each of rows (entry, local name, identity), written for
// server under mark.
void Remember(const QString& folder, const QString& server, std::int64_t mark,
              const std::vector<std::tuple<QString, QString, FileIdentity>>& rows) {
    SavedRecords records(server, mark);
    std::vector<SavedRow> saved;
    for (const auto& [entry, localName, identity] : rows)
        saved.push_back({.destination = folder,
                         .entry = entry,
                         .url = QStringLiteral("http://127.0.0.1:8080/quorbackup/") + entry,
                         .localName = localName,
                         .identity = identity,
                         .digest = {},
                         .validators = {}});
    records.remember(folder, std::move(saved));
    ASSERT_TRUE(records.takeNotes().empty());
}

QByteArray RecordIn(const QTemporaryDir& folder) {
    return shared::NativeBytes(folder.filePath(QString::fromLatin1(SavedRecords::kRecordName)));
}

// Waits for the reading to end, ten seconds at most; whether it read every file.
bool ReadWhole(const TrustedFiles& files) {
    for (int i = 0; i < 1'000 && !files.complete(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return files.complete();
}

bool Trusts(const TrustedFiles& files, const QString& entry, const FileIdentity& file) {
    return files.trusts(files.expect(entry.toUtf8()), file);
}

struct Question {
    const char* name;
    QString entry;
    FileIdentity file;
    bool trusted;
};

} // namespace

TEST(TrustedFiles, TrustsTheServersFilesUnderTheirOwnNamesOnly) {
    QTemporaryDir folder;
    Remember(folder.path(), kServer, kMark,
             {{"foto.jpg", "foto.jpg", kFoto},
              {"sotto/perché.jpg", "sotto/perché.jpg", kSotto},
              {"scan.pdf", "scan (2).pdf", kFoto}});
    Remember(folder.path(), QStringLiteral("http://altro:8080/quorbackup/quorbackuplog.sav"), kMark,
             {{"altro.jpg", "altro.jpg", kFoto}});
    Remember(folder.path(), kServer, kMark - 1, {{"vecchio.jpg", "vecchio.jpg", kFoto}});
    const TrustedFiles files(RecordIn(folder), kServer, kMark);
    ASSERT_TRUE(ReadWhole(files));
    const Question questions[] = {
        {"saved under its own name", "foto.jpg", kFoto, true},
        {"in a subfolder, not in ASCII", "sotto/perché.jpg", kSotto, true},
        {"on another device", "foto.jpg", {9, 2, 3, 4}, false},
        {"another inode", "foto.jpg", {1, 9, 3, 4}, false},
        {"another size", "foto.jpg", {1, 2, 9, 4}, false},
        {"changed since", "foto.jpg", {1, 2, 3, 9}, false},
        {"another entry's file", "sotto/perché.jpg", kFoto, false},
        {"the name in another form", "sotto/perche\u0301.jpg", kSotto, false},
        {"never saved", "nuovo.jpg", kFoto, false},
        {"saved beside, under another name", "scan.pdf", kFoto, false},
        {"from another server", "altro.jpg", kFoto, false},
        {"before a clearing request", "vecchio.jpg", kFoto, false},
    };
    for (const Question& question : questions)
        EXPECT_EQ(Trusts(files, question.entry, question.file), question.trusted) << question.name;
}

TEST(TrustedFiles, WithoutAMarkNothingIsTrusted) {
    QTemporaryDir folder;
    Remember(folder.path(), kServer, 0, {{"foto.jpg", "foto.jpg", kFoto}});
    const TrustedFiles files(RecordIn(folder), kServer, 0);
    ASSERT_TRUE(ReadWhole(files));
    EXPECT_FALSE(Trusts(files, QStringLiteral("foto.jpg"), kFoto));
}

TEST(TrustedFiles, ARecordThatCannotBeReadTrustsNothing) {
    const struct {
        const char* name;
        QByteArray bytes; // of the record; none: there is none
    } cases[] = {
        {"none", {}},
        {"garbage", QByteArray(8192, 'x')},
        {"another program's", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        if (!c.bytes.isEmpty()) {
            QFile record(QString::fromLocal8Bit(RecordIn(folder)));
            ASSERT_TRUE(record.open(QIODevice::WriteOnly));
            record.write(c.bytes);
        }
        const TrustedFiles files(RecordIn(folder), kServer, kMark);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(files.complete()) << c.name;
        EXPECT_FALSE(Trusts(files, QStringLiteral("foto.jpg"), kFoto)) << c.name;
    }
}

// A record of 100,000 files, read a part at a time.
class ALargeRecord : public testing::Test {
  protected:
    static constexpr int kFiles = 100'000;
    static QString Entry(int i) { return QStringLiteral("f%1.jpg").arg(i); }
    static FileIdentity File(int i) { return {1, std::uint64_t(i), 3, 4}; }
    void SetUp() override {
        std::vector<std::tuple<QString, QString, FileIdentity>> rows;
        for (int i = 0; i < kFiles; ++i)
            rows.emplace_back(Entry(i), Entry(i), File(i));
        Remember(folder.path(), kServer, kMark, rows);
    }
    QTemporaryDir folder;
};

TEST_F(ALargeRecord, IsReadWhole) {
    const TrustedFiles files(RecordIn(folder), kServer, kMark);
    ASSERT_TRUE(ReadWhole(files));
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_TRUE(Trusts(files, Entry(i), File(i))) << i;
        ASSERT_FALSE(Trusts(files, Entry(i), File(i + 1))) << i;
    }
}

// Destroyed at any moment of its reading: the reading stops, and nothing it uses outlives it
// (the sanitizers' build watches the two threads).
TEST_F(ALargeRecord, EndsWhileReading) {
    for (int i = 0; i < 20; ++i) {
        const TrustedFiles files(RecordIn(folder), kServer, kMark);
        std::this_thread::sleep_for(std::chrono::milliseconds(i));
    }
}
