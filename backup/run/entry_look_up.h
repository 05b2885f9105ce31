// What an entry of the list needs, looked up in a destination folder as it stands now.
#pragma once

#include "backup/run/destination_folders.h"

#include <QString>

namespace ombrix {

class SavedFiles;

// Refused: the name is unsafe, too long for any file system, or refused by the folder (the
// failure names the entry). Saved: a file of exactly its name is there that the record knows
// as the server's (saved_records.h), or the server's file saved beside it, or a whole body for
// it waits for its name. Missing: place says where its file is made. Taken: a file of its name
// is there that is not known to be the server's; place says where its body's file is made, to
// be compared with it.
DestinationFolders::LookUp LookUpEntry(const QString& entry, const QString& destination,
                                       DestinationFolders& folders, const SavedFiles& saved);

} // namespace ombrix
