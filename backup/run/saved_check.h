// The later check of a destination folder: every file its record knows (saved_records.h) read
// back from the disk, not from memory, and its SHA-256 compared with the bytes as the server
// sent them. For an operator who keeps old backup disks.
#pragma once

#include "shared/failure.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <system_error>

namespace ombrix {

// Checks every file of folder's record in the order of their names, telling each as it is
// checked (done of total). The reason when the record cannot be read (no_such_file_or_directory:
// the folder has none); nothing otherwise, whatever the files were found to be.
std::error_code CheckSavedFiles(
    const QString& folder,
    const std::function<void(const shared::CheckedFile& file, std::size_t done, std::size_t total)>&
        told);

} // namespace ombrix
