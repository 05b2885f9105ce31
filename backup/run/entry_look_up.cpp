#include "backup/run/entry_look_up.h"

#include "backup/run/entry_file.h"
#include "backup/run/saved_files.h"
#include "backup/run/saved_records.h"
#include "backup/run/saving_failures.h"
#include "shared/text_codec.h"

#include <sys/stat.h>

namespace ombrix {

namespace {

// The file where the record says the server's file was saved: the one found under the entry's
// name, or the one beside it, in the same folder; nothing when there is none.
std::optional<FileIdentity> Recorded(const KnownFile& known, const QString& entry,
                                     const QString& destination, const FileIdentity& found) {
    if (known.ownName)
        return found;
    const qsizetype folder = entry.lastIndexOf(u'/') + 1;
    if (!IsSafeEntryName(known.localName) || known.localName.left(folder) != entry.left(folder) ||
        known.localName.indexOf(u'/', folder) >= 0)
        return std::nullopt;
    struct stat beside {};
    const QByteArray path = shared::NativeBytes(LocalFileOf(destination, known.localName));
    if (::lstat(path.constData(), &beside) != 0 || !S_ISREG(beside.st_mode))
        return std::nullopt;
    return IdentityOf(beside);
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
    const SavedRecords::Expected expected = saved.records().expect(destination, entry);
    found = folders.lookUp(destination, entry);
    if (found.found == DestinationFolders::Found::Missing && saved.holds(found.place.localPath()))
        return {
            .found = DestinationFolders::Found::Saved, .place = {}, .failure = {}, .identity = {}};
    if (found.found != DestinationFolders::Found::Saved ||
        SavedRecords::trusts(expected, found.identity))
        return found;
    const std::optional<KnownFile> known = saved.records().find(destination, entry);
    const std::optional<FileIdentity> recorded =
        known ? Recorded(*known, entry, destination, found.identity) : std::nullopt;
    if (recorded && ServersOwn(*known, *recorded))
        return found;
    found = folders.lookUp(destination, entry, true);
    if (!recorded || found.found != DestinationFolders::Found::Taken)
        return found;
    // The server's file is known where it was saved: the body is compared with that one, and
    // asked for only if it changed when nothing but a clearing request stands in the way.
    if (!known->ownName)
        found.place.compareWith(known->localName);
    found.place.askIfChanged(AskIfChanged(*known, *recorded));
    return found;
}

} // namespace ombrix
