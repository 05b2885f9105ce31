// The phrasebook: every failure of both programs (shared/failure.h) in the Italian the
// operator reads. Each message names the file, the folder or the URL, and the cause; the
// system's error codes, the transfers' outcomes and HTTP statuses are worded here and nowhere
// else.
#pragma once

#include "shared/failure.h"

#include <QString>

namespace shared {

QString FailureText(const Failure& failure);

QString FailureText(const FileFailure& failure);
QString FailureText(const RequestFailure& failure);
QString FailureText(const EntryFailure& failure);
QString FailureText(const FolderFailure& failure);

} // namespace shared
