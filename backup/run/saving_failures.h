// The texts of the failures a run meets in its own folders, for the operator: each names the
// entry or its local file, and says why.
#pragma once

#include <QString>

#include <system_error>

namespace ombrix {

// "Impossibile scrivere il file LOCALPATH: cause.", the one text of a local write failure.
QString CannotWrite(const QString& localPath, const std::error_code& error);
// A file whose body could not be brought to stable storage.
QString CannotMakeDurable(const QString& localPath, const std::error_code& error);
// The names saved in a folder could not be brought to stable storage.
QString CannotMakeFolderDurable(const QString& folder, const std::error_code& error);
// An entry that is no name of a file inside the destination (absolute, "..", NUL).
QString InvalidEntryName(const QString& entry);
// An entry whose name no file system can hold.
QString EntryNameTooLong(const QString& entry);
// An entry whose folder, through a link, lies outside the destination.
QString LeadsOutOfTheFolder(const QString& entry);
// An entry's folder was moved or replaced between the start of its file and its naming.
QString FolderMovedMeanwhile(const QString& localPath);
// The folder does not keep the case of names: the file under the entry's name may be another's.
QString CaseNotKept(const QString& localPath);
// The folder does not tell the entry's name from the name of a file already in it (other:
// that file's name, "" when unknown).
QString FoldedOntoAnother(const QString& localPath, const QString& other);

} // namespace ombrix
