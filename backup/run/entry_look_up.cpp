#include "backup/run/entry_look_up.h"

#include "backup/run/entry_file.h"
#include "backup/run/saved_files.h"
#include "backup/run/saved_records.h"
#include "backup/run/saving_failures.h"
#include "shared/text_codec.h"

#include <sys/stat.h>

namespace ombrix {

namespace {

// Whether the record knows the file found under the entry's name, or the one it saved beside
// it, as the server's.
bool KnownAsServers(const QString& entry, const QString& destination, const FileIdentity& found,
                    SavedRecords& records) {
    const std::optional<SavedRow> row = records.find(destination, entry);
    if (!row)
        return false;
    if (row->localName == entry)
        return ServersOwn(*row, entry, records.server(), found);
    struct stat beside {};
    const QByteArray path = shared::NativeBytes(LocalFileOf(destination, row->localName));
    return IsSafeEntryName(row->localName) && ::lstat(path.constData(), &beside) == 0 &&
           S_ISREG(beside.st_mode) &&
           ServersOwn(*row, row->localName, records.server(), IdentityOf(beside));
}

} // namespace

DestinationFolders::LookUp LookUpEntry(const QString& entry, const QString& destination,
                                       DestinationFolders& folders, const SavedFiles& saved) {
    DestinationFolders::LookUp found;
    if (!IsSafeEntryName(entry))
        found.failure = InvalidEntryName(entry);
    else if (!FitsFileSystems(entry))
        found.failure = EntryNameTooLong(entry);
    if (found.failure)
        return found;
    found = folders.lookUp(destination, entry);
    const bool present = found.found == DestinationFolders::Found::Saved;
    if ((found.found == DestinationFolders::Found::Missing &&
         saved.holds(found.place.localPath())) ||
        (present && KnownAsServers(entry, destination, found.identity, saved.records())))
        return {.found = DestinationFolders::Found::Saved,
                .place = {},
                .failure = {},
                .identity = found.identity};
    if (present)
        found = folders.lookUp(destination, entry, true);
    return found;
}

} // namespace ombrix
