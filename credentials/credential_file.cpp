/*
 * Keeps the one account record. CredentialRecord builds its 42 bytes and WriteCredentialFile hands
 * them to ReplaceFile. ReadCredentialFile loads the file with ReadDataFile and splits it with
 * ParseCredentialRecord. CredentialsMatch digests typed texts and compares them with the stored
 * digests. The record is split only by fixed offsets, because a digest may itself hold '"', '#',
 * CR or LF.
 */
#include "credentials/credential_file.h"

#include "credentials/md5_functions.h"
#include "shared/file_replace.h"

namespace shared {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSeparator = "######";
constexpr std::size_t kDigestLength = 16;
// Enough to parse: the closing quote and CR LF are not needed, so a file cut after the password
// digest still reads.
constexpr std::size_t kRecordPrefix = 1 + kDigestLength + 6 + kDigestLength; // 39 bytes

FileFailure Failed(const fs::path& file, FileFailureCause cause, std::error_code error = {}) {
    return FileFailure{file, cause, error};
}

} // namespace

fs::path CredentialFilePath(const fs::path& programFolder) {
    return programFolder / "txt" / "backup.txt";
}

bool CredentialFileExists(const fs::path& programFolder) {
    std::error_code ec;
    // symlink_status counts a link even when its target is gone; with the error_code form an error
    // gives an unknown status, which exists reports as false.
    return fs::exists(fs::symlink_status(CredentialFilePath(programFolder), ec));
}

std::string CredentialRecord(std::string_view user, std::string_view password) {
    std::string record;
    // 39 prefix bytes plus the closing quote and CR LF.
    record.reserve(42);
    record += '"';
    record += DigestText(user);
    record += kSeparator;
    record += DigestText(password);
    record += "\"\r\n";
    return record;
}

std::optional<FileFailure> WriteCredentialFile(const fs::path& programFolder, std::string_view user,
                                               std::string_view password) {
    const fs::path file = CredentialFilePath(programFolder);
    return ReplaceFile(file, CredentialRecord(user, password));
}

std::variant<StoredCredentials, FileFailure> ReadCredentialFile(const fs::path& programFolder) {
    const fs::path file = CredentialFilePath(programFolder);
    std::string bytes;
    if (auto failure = ReadDataFile(file, bytes))
        return *failure;
    if (auto stored = ParseCredentialRecord(bytes))
        return *stored;
    return Failed(file, FileFailureCause::Damaged);
}

std::optional<StoredCredentials> ParseCredentialRecord(std::string_view bytes) {
    // Only the opening quote and the separator at bytes 17 to 22 are checked; a 39-byte file with
    // both passes, a 38-byte one fails.
    if (bytes.size() < kRecordPrefix || bytes[0] != '"' ||
        bytes.substr(1 + kDigestLength, 6) != kSeparator)
        return std::nullopt;
    // User digest at bytes 1 to 16, password digest at bytes 23 to 38.
    return StoredCredentials{std::string(bytes.substr(1, kDigestLength)),
                             std::string(bytes.substr(1 + kDigestLength + 6, kDigestLength))};
}

bool CredentialsMatch(const StoredCredentials& stored, std::string_view user,
                      std::string_view password) {
    // Both digests are computed and compared before combining, so the password is digested even
    // when the user name already differs.
    const bool userMatches = stored.userDigest == DigestText(user);
    const bool passwordMatches = stored.passwordDigest == DigestText(password);
    return userMatches && passwordMatches;
}

} // namespace shared
