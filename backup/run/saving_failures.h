// The failures a run meets in its own folders, each naming the entry or its local file (an
// entry as shown: an absurd name is shortened), as the windows' phrasebook words them.
#pragma once

#include "shared/failure.h"

#include <QString>

#include <optional>
#include <system_error>

namespace ombrix {

// What a step of saving returns: why it failed, or nothing.
using SavingFailure = std::optional<shared::EntryFailure>;

// A local write failure: the file could not be made, written or named.
shared::EntryFailure CannotWrite(const QString& localPath, const std::error_code& error);
// A file whose body could not be brought to stable storage.
shared::EntryFailure CannotMakeDurable(const QString& localPath, const std::error_code& error);
// A file that did not read back from the disk as the server sent it, after the disk had
// acknowledged it (error: why it could not be read, or none when its bytes differ).
shared::EntryFailure NotKept(const QString& localPath, const std::error_code& error);
// The register of clearing requests at path could not take the mark of the one about to go out.
shared::EntryFailure ClearingNotMarked(const QString& path, const std::error_code& error);
// The names saved in a folder could not be brought to stable storage.
shared::EntryFailure CannotMakeFolderDurable(const QString& folder, const std::error_code& error);
// An entry that is no name of a file inside the destination (absolute, "..", NUL).
shared::EntryFailure InvalidEntryName(const QString& entry);
// An entry whose name no file system can hold.
shared::EntryFailure EntryNameTooLong(const QString& entry);
// An entry whose folder, through a link, lies outside the destination.
shared::EntryFailure LeadsOutOfTheFolder(const QString& entry);
// An entry's folder was moved or replaced between the start of its file and its naming.
shared::EntryFailure FolderMovedMeanwhile(const QString& localPath);
// The folder does not keep the case of names: the file under the entry's name may be another's.
shared::EntryFailure CaseNotKept(const QString& localPath);
// The folder does not tell the entry's name from the name of a file already in it (other:
// that file's name, "" when unknown).
shared::EntryFailure FoldedOntoAnother(const QString& localPath, const QString& other);

} // namespace ombrix
