/*
 * Reads the folder's record for its list of files, opens the folder once, then reads each file
 * back beneath it and compares its digest with the recorded one. Each file's result goes to told
 * as it is checked; a file's own error becomes its found state and never ends the check.
 */
#include "backup/run/saved_check.h"

#include "backup/run/body_digest.h"
#include "backup/run/folder_facts.h"
#include "backup/run/saved_records.h"
#include "backup/run/unique_fd.h"
#include "shared/system_error.h"
#include "shared/text_codec.h"

#include <fcntl.h>

#include <vector>

namespace ombrix {

namespace {

// file, beneath the folder open as root: never through a link or ".." out of it.
shared::CheckedFile Check(int root, const RecordedFile& file) {
    // Starts Intact: only an error or a differing digest changes it.
    shared::CheckedFile checked{file.localName, shared::CheckedFile::Found::Intact, {}};
    std::error_code error;
    const UniqueFd fd = OpenBeneath(root, shared::NativeBytes(file.localName).toStdString(),
                                    O_RDONLY | O_NONBLOCK | O_NOCTTY, error);
    bool same = false;
    if (!error)
        error = ReadBack(fd.get(), file.digest, same);
    // A missing file counts as Missing; any other open or read error makes it Unreadable, keeping
    // that error.
    if (error == std::errc::no_such_file_or_directory)
        checked.found = shared::CheckedFile::Found::Missing;
    else if (error)
        checked = {file.localName, shared::CheckedFile::Found::Unreadable, error};
    else if (!same)
        checked.found = shared::CheckedFile::Found::Changed;
    return checked;
}

} // namespace

std::error_code CheckSavedFiles(
    const QString& folder,
    const std::function<void(const shared::CheckedFile& file, std::size_t done, std::size_t total)>&
        told) {
    std::vector<RecordedFile> files;
    if (const std::error_code error = ReadRecordedFiles(folder, files))
        return error;
    const UniqueFd root(
        ::open(shared::NativeBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The folder cannot be opened: its reason returns, and no file is told.
    if (!root.valid())
        return shared::LastError();
    // done counts from 1, so the last call has done equal to total; an empty record never calls
    // told.
    for (std::size_t i = 0; i < files.size(); ++i)
        told(Check(root.get(), files[i]), i + 1, files.size());
    return {};
}

} // namespace ombrix
