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
bool KnownAsServers(const std::optional<KnownFile>& known, const QString& destination,
                    const FileIdentity& found) {
    if (!known)
        return false;
    if (known->ownName)
        return ServersOwn(*known, found);
    struct stat beside {};
    const QByteArray path = shared::NativeBytes(LocalFileOf(destination, known->localName));
    return IsSafeEntryName(known->localName) && ::lstat(path.constData(), &beside) == 0 &&
           S_ISREG(beside.st_mode) && ServersOwn(*known, IdentityOf(beside));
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
    if (found.found == DestinationFolders::Found::Missing && saved.holds(found.place.localPath()))
        return {
            .found = DestinationFolders::Found::Saved, .place = {}, .failure = {}, .identity = {}};
    if (found.found != DestinationFolders::Found::Saved)
        return found;
    const FileIdentity present = found.identity;
    const std::optional<KnownFile> known = saved.records().find(destination, entry);
    if (KnownAsServers(known, destination, present))
        return found;
    found = folders.lookUp(destination, entry, true);
    if (known && found.found == DestinationFolders::Found::Taken)
        found.place.askIfChanged(AskIfChanged(*known, present));
    return found;
}

} // namespace ombrix
