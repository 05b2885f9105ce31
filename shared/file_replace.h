// Reading and replacing the programs' small data files (txt/backup.txt, txt/path.txt,
// dat/cfg.txt): a failure never leaves one half-written, and nothing in a data file's place
// can hold a program up or fill its memory.
#pragma once

#include "shared/failure.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace shared {

// The most a data file may hold: each holds one short field, so a few KiB is plenty.
inline constexpr std::size_t kDataFileLimit = 64 * 1024;

// Writes bytes into a temporary file beside target, syncs it, renames it over target and
// syncs the folder, so that a power cut leaves either the old content or the new one.
// CannotWrite: target keeps its previous content and no temporary file is left, with the
// system's reason (permission_denied for a read-only target, no_such_file_or_directory when
// the folder is missing). NotDurable: the new content is in place, but its folder could not
// be synced. Nothing: success.
std::optional<FileFailure> ReplaceFile(const std::filesystem::path& target, std::string_view bytes);

// The whole content of a data file into bytes, or the failure naming it: Missing; Unreadable
// (a folder in its place, or the system's refusal); NotAFile for a pipe, a device or a
// socket, found without blocking; TooLarge past kDataFileLimit, without reading further; Link
// for a symbolic link, never followed, but for root's own link in a folder that only root
// may write (the package's dat/cfg.txt), which is read as the file it leads to.
std::optional<FileFailure> ReadDataFile(const std::filesystem::path& file, std::string& bytes);

} // namespace shared
