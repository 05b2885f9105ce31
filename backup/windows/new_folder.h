// "Crea Cartella" without widgets: one new folder directly inside the current folder.
#pragma once

#include "shared/failure.h"

#include <QString>

#include <optional>

namespace ombrix {

// Creates parent/name, the name exactly as typed (nothing trimmed). The failure naming the
// folder otherwise: the name is taken, cannot be a folder name, or the system refused. name
// must not be empty.
std::optional<shared::FolderFailure> CreateSubfolder(const QString& parent, const QString& name);

} // namespace ombrix
