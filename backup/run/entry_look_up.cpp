#include "backup/run/entry_look_up.h"

#include "backup/run/entry_file.h"
#include "backup/run/saved_files.h"
#include "backup/run/saving_failures.h"

namespace ombrix {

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
    if (found.found == DestinationFolders::Found::Missing && saved.holds(found.place.localPath()))
        found = {.found = DestinationFolders::Found::Saved, .place = {}, .failure = {}};
    return found;
}

} // namespace ombrix
