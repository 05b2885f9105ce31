// Ombrix --verifica CARTELLA: the later check of a destination folder, with no window. One
// Italian line on standard output for each file that is not as it was saved (changed, missing,
// unreadable), then the count; a line of progress while it reads, when standard output is a
// terminal. 0 when every file the folder's record knows is as it was saved, 1 otherwise.
#pragma once

#include <QString>

namespace ombrix {

inline constexpr const char* kCheckOption = "--verifica";

int CheckFolder(const QString& folder);

} // namespace ombrix
