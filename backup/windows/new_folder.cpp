/*
 * Creates one subfolder for "Crea Cartella" and turns each way that can fail into a FolderFailure
 * naming the folder that was wanted. A name holding a slash or NUL, or one that is "." or "..", is
 * refused before the disk is touched. CauseOf sorts errors from std::filesystem::create_directory
 * into causes.
 */
#include "backup/windows/new_folder.h"

#include "backup/windows/folder_paths.h"
#include "shared/text_codec.h"

#include <filesystem>
#include <system_error>

namespace ombrix {

using shared::FolderFailure;
using shared::FolderFailureCause;

namespace {

// Names that would not make one new folder directly inside the parent.
bool ImpossibleName(const QString& name) {
    return name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
           name == QStringLiteral(".") || name == QStringLiteral("..");
}

// Any error not listed here, a full disk for one, is reported as System with its error code kept.
FolderFailureCause CauseOf(const std::error_code& error) {
    if (error == std::errc::no_such_file_or_directory)
        return FolderFailureCause::ParentMissing;
    if (error == std::errc::permission_denied || error == std::errc::read_only_file_system)
        return FolderFailureCause::NotWritable;
    return FolderFailureCause::System;
}

} // namespace

std::optional<FolderFailure> CreateSubfolder(const QString& parent, const QString& name) {
    // The path is built before the name check, so even a refused name is reported with the folder
    // it would have made.
    const QString folder = ChildFolder(parent, name);
    if (ImpossibleName(name))
        return FolderFailure{FolderFailureCause::ImpossibleName, folder, {}, {}};
    std::error_code error;
    const bool made = std::filesystem::create_directory(shared::ToPath(folder), error);
    // An existing folder gives no error, an existing file gives "file exists".
    if ((!error && !made) || error == std::errc::file_exists)
        return FolderFailure{FolderFailureCause::Exists, folder, {}, {}};
    if (error)
        return FolderFailure{CauseOf(error), folder, error, {}};
    return std::nullopt;
}

} // namespace ombrix
