// What an entry of the list needs, looked up in a destination folder as it stands now.
#pragma once

#include "backup/run/destination_folders.h"

#include <QString>

namespace ombrix {

class SavedFiles;

// Refused: the name is unsafe, too long for any file system, or refused by the folder (the
// failure names the entry). Saved: a file of exactly its name is there, or a whole body for it
// waits for its name. Missing: place says where its file is made.
DestinationFolders::LookUp LookUpEntry(const QString& entry, const QString& destination,
                                       DestinationFolders& folders, const SavedFiles& saved);

} // namespace ombrix
