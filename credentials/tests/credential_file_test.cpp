/*
 * Exercises the credential file on a fresh TestProgramFolder per case, through its public
 * functions only. Written records are checked byte for byte and read back, including digests that
 * hold bytes a line or quote based reader would break on. Reads are checked for what they accept
 * (trailing bytes, a 39-byte cut, a symlink) and what they refuse (damage, absence, folders and
 * other occupants). Writes are forced to fail by permissions, by a file-size limit and by a
 * missing txt/, and must leave the old record alone.
 */
#include "credentials/credential_file.h"
#include "credentials/md5_functions.h"
#include "testsupport/data_file_occupants.h"
#include "testsupport/test_program_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace shared;

namespace fs = std::filesystem;

namespace {

// Relative to the program folder, as folder.read, write and file take it; the same place
// CredentialFilePath names.
const std::string kFile = "txt/backup.txt";

// Lists txt/ so a test can show a write left nothing beside backup.txt.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Null when the read succeeded, so ASSERT_FALSE on it asserts success.
const FileFailure* FailureOf(const std::variant<StoredCredentials, FileFailure>& read) {
    return std::get_if<FileFailure>(&read);
}

} // namespace

TEST(CredentialFile, WritesTheFortyTwoByteRecord) {
    TestProgramFolder folder;
    EXPECT_FALSE(CredentialFileExists(folder.path()));
    // An empty optional means the write succeeded.
    ASSERT_FALSE(WriteCredentialFile(folder.path(), "mario", "segreta"));
    const std::string bytes = folder.read(kFile);
    ASSERT_EQ(bytes.size(), 42u);
    EXPECT_EQ(bytes, "\"" + DigestText("mario") + "######" + DigestText("segreta") + "\"\r\n");
    EXPECT_TRUE(CredentialFileExists(folder.path()));
    // No other file, such as a temporary one, is left in txt/ after the write.
    EXPECT_EQ(FilesIn(folder.file("txt")), std::vector<std::string>{"backup.txt"});
}

TEST(CredentialFile, DigestsWithAwkwardBytesRoundTrip) {
    // Each user name's digest holds 0x00, LF, CR, '"' or '#'; "nome34"'s ends in '#',
    // "nome1820"'s holds CR LF: only a split by position reads them back.
    for (const char* user :
         {"utente14", "utente2", "utente5", "utente29", "utente21", "nome34", "nome1820"}) {
        TestProgramFolder folder;
        // The password stays fixed, so only the user name's digest carries the awkward bytes.
        ASSERT_FALSE(WriteCredentialFile(folder.path(), user, "utente21"));
        const auto read = ReadCredentialFile(folder.path());
        ASSERT_FALSE(FailureOf(read)) << user;
        const auto& stored = std::get<StoredCredentials>(read);
        EXPECT_EQ(stored.userDigest, DigestText(user));
        EXPECT_EQ(stored.passwordDigest, DigestText("utente21"));
        EXPECT_TRUE(CredentialsMatch(stored, user, "utente21"));
    }
}

TEST(CredentialFile, MatchesOnlyTheExactTexts) {
    TestProgramFolder folder;
    ASSERT_FALSE(WriteCredentialFile(folder.path(), "Mario", ""));
    const auto stored = std::get<StoredCredentials>(ReadCredentialFile(folder.path()));
    EXPECT_TRUE(CredentialsMatch(stored, "Mario", ""));
    struct Attempt {
        const char* user;
        const char* password;
    };
    // Case, a leading or trailing space, an empty user and a one-character password each change
    // the digest: nothing is trimmed or folded.
    for (const Attempt a : {Attempt{"mario", ""}, Attempt{"Mario ", ""}, Attempt{" Mario", ""},
                            Attempt{"Mario", " "}, Attempt{"", ""}, Attempt{"Mario", "x"}})
        EXPECT_FALSE(CredentialsMatch(stored, a.user, a.password)) << a.user << "/" << a.password;
}

TEST(CredentialFile, ReplacingTheAccountLeavesOnlyTheNewRecord) {
    TestProgramFolder folder;
    ASSERT_FALSE(WriteCredentialFile(folder.path(), "vecchio", "vecchia"));
    // A second line is appended first, so the check below shows the next write replaces the whole
    // file rather than keeping what follows the record.
    folder.write(kFile, folder.read(kFile) + "una seconda riga\r\n");
    ASSERT_FALSE(WriteCredentialFile(folder.path(), "nuovo", "nuova"));
    EXPECT_EQ(folder.read(kFile), CredentialRecord("nuovo", "nuova"));
    const auto stored = std::get<StoredCredentials>(ReadCredentialFile(folder.path()));
    EXPECT_FALSE(CredentialsMatch(stored, "vecchio", "vecchia"));
    EXPECT_TRUE(CredentialsMatch(stored, "nuovo", "nuova"));
}

TEST(CredentialFile, IgnoresBytesAfterTheRecord) {
    TestProgramFolder folder;
    const std::string record = CredentialRecord("a", "b");
    // 39 bytes end right after the password digest and 40 add the closing quote; both parse
    // because only the first 39 bytes are examined.
    for (const std::string& content : {record.substr(0, 39), record.substr(0, 40),
                                       record + "seconda riga aggiunta a mano\r\n"}) {
        folder.write(kFile, content);
        const auto read = ReadCredentialFile(folder.path());
        ASSERT_FALSE(FailureOf(read)) << content.size();
        EXPECT_TRUE(CredentialsMatch(std::get<StoredCredentials>(read), "a", "b"));
    }
}

TEST(CredentialFile, RefusesDamagedRecords) {
    const std::string good = CredentialRecord("a", "b");
    std::string noQuote = good;
    noQuote[0] = '\'';
    std::string shiftedSeparator = good;
    // Byte 17 is the separator's first, after the quote and the 16-byte user digest; byte 22 is
    // its last (17 + 5).
    shiftedSeparator[17] = 'x';
    std::string lastSeparatorByte = good;
    lastSeparatorByte[22] = 'x';
    struct Case {
        const char* what;
        std::string content;
    };
    const Case cases[] = {
        {"empty", ""},
        {"38 bytes", good.substr(0, 38)},
        {"no leading quote", noQuote},
        {"separator broken at its first byte", shiftedSeparator},
        {"separator broken at its last byte", lastSeparatorByte},
    };
    for (const Case& c : cases) {
        TestProgramFolder folder;
        folder.write(kFile, c.content);
        // The file exists in every case, so Damaged comes from parsing, not from absence.
        EXPECT_TRUE(CredentialFileExists(folder.path())) << c.what;
        const auto read = ReadCredentialFile(folder.path());
        const FileFailure* failure = FailureOf(read);
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->cause, FileFailureCause::Damaged) << c.what;
        EXPECT_EQ(failure->file, folder.file(kFile)) << c.what;
        // A refused record is left on disk as it was.
        EXPECT_EQ(folder.read(kFile), c.content) << c.what;
    }
}

TEST(CredentialFile, ReportsAMissingOrUnreadableFile) {
    TestProgramFolder folder;
    const auto first = ReadCredentialFile(folder.path());
    const FileFailure* missing = FailureOf(first);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->cause, FileFailureCause::Missing);
    EXPECT_EQ(missing->file, folder.file(kFile));

    // A folder at the file's path exists but cannot be read as a file, which gives Unreadable
    // rather than Missing.
    fs::create_directory(folder.file(kFile));
    const auto read = ReadCredentialFile(folder.path());
    ASSERT_TRUE(FailureOf(read));
    EXPECT_EQ(FailureOf(read)->cause, FileFailureCause::Unreadable);
}

TEST(CredentialFile, AFailedWriteKeepsThePreviousRecordAndLeavesNoTemporaryFile) {
    TestProgramFolder folder;
    ASSERT_FALSE(WriteCredentialFile(folder.path(), "vecchio", "vecchia"));
    const std::string before = folder.read(kFile);

    // A read-only record, and a write that fails half-way (the file-size limit cuts it).
    fs::permissions(folder.file(kFile),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto readOnly = WriteCredentialFile(folder.path(), "nuovo", "nuova");
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->cause, FileFailureCause::CannotWrite);
    EXPECT_EQ(readOnly->error, std::errc::permission_denied);
    // Write permission is given back, so the next failure comes only from the size limit.
    fs::permissions(folder.file(kFile), fs::perms::owner_write, fs::perm_options::add);

    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 20 bytes, under the 42-byte record, so the write stops part-way.
    small.rlim_cur = 20;
    setrlimit(RLIMIT_FSIZE, &small);
    auto halfWay = WriteCredentialFile(folder.path(), "nuovo", "nuova");
    // Restored at once, before the checks below touch files.
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(halfWay);
    EXPECT_EQ(halfWay->cause, FileFailureCause::CannotWrite);

    // Both failed writes left the first record's bytes and no extra file.
    EXPECT_EQ(folder.read(kFile), before);
    EXPECT_EQ(FilesIn(folder.file("txt")), std::vector<std::string>{"backup.txt"});
}

TEST(CredentialFile, WritingNeedsTheTxtFolder) {
    TestProgramFolder folder;
    fs::remove(folder.file("txt"));
    const auto failure = WriteCredentialFile(folder.path(), "a", "b");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause, FileFailureCause::CannotWrite);
    // The failure carries the system's reason for the missing folder.
    EXPECT_EQ(failure->error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(folder.file("txt")));
}

// Whatever stands in its place, the credential file's reader refuses it as any data file's does.
TEST(CredentialFile, WhatIsNoDataFileIsRefusedWithoutBlocking) {
    for (const Occupant& occupant : kOccupants) {
        // Adds the occupant's name to every failure reported in this iteration.
        SCOPED_TRACE(occupant.name);
        TestProgramFolder folder;
        const fs::path file = CredentialFilePath(folder.path());
        MakeOccupant(occupant.name, file);
        // Alive for this iteration only, spanning the read under test.
        Watchdog watchdog(occupant.name);
        const auto credentials = ReadCredentialFile(folder.path());
        ASSERT_TRUE(std::holds_alternative<FileFailure>(credentials));
        EXPECT_EQ(std::get<FileFailure>(credentials).cause, occupant.cause);
        EXPECT_EQ(std::get<FileFailure>(credentials).file, file);
    }
}

TEST(CredentialFile, ALinkToARegularFileIsThatFile) {
    TestProgramFolder folder;
    ASSERT_FALSE(WriteCredentialFile(folder.path(), "mario", "segreta"));
    // The record moves to dat/account and a link takes its place; the read follows the link to the
    // same digests.
    fs::rename(CredentialFilePath(folder.path()), folder.file("dat/account"));
    fs::create_symlink(folder.file("dat/account"), CredentialFilePath(folder.path()));
    const auto read = ReadCredentialFile(folder.path());
    ASSERT_TRUE(std::holds_alternative<StoredCredentials>(read));
    EXPECT_TRUE(CredentialsMatch(std::get<StoredCredentials>(read), "mario", "segreta"));
}
