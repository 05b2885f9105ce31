// The phrasebook: every failure of both programs (shared/failure.h) in the Italian the
// operator reads. Each message names the file, the folder or the URL, and the cause; the
// system's error codes, the transfers' outcomes and HTTP statuses are worded here and nowhere
// else.
#pragma once

#include "shared/failure.h"

#include <QString>

#include <chrono>

namespace shared {

QString FailureText(const Failure& failure);

QString FailureText(const FileFailure& failure);
QString FailureText(const RequestFailure& failure);
QString FailureText(const EntryFailure& failure);
QString FailureText(const FolderFailure& failure);

// The last line of a run that did not send the clearing request because the server's list,
// asked for again just before it, named a file the run had not handled.
QString ListChangedNote();
// The same when that list could not be read: failure names its URL and why (a transfer's
// cause, a status, or BadReply for an answer that is no usable list).
QString ListUnreadableNote(const RequestFailure& failure);
// The line below the clearing answer when its status was not 2xx: the server may still hold
// its copies.
QString ClearingRefusedNote(const QUrl& url, int status);
// A line at the end of a run about what it did beside saving the list's files.
QString RunNoteText(const RunNote& note);

// The later check of a folder: a line for a file that is not as it was saved, the count at the
// end, and why the folder could not be checked.
QString CheckedFileText(const CheckedFile& file);
QString CheckCountText(std::size_t checked, std::size_t wrong);
QString CannotCheckText(const QString& folder, const std::error_code& error);

// What a request met and when it goes out again, as a short note beside the entry in hand
// ("connessione interrotta, nuovo tentativo fra 8 s").
QString RetryNote(const RequestFailure& failure, std::chrono::milliseconds wait);
// The same for a request that no entry stands beside (the list, the clearing request), naming
// its URL after the cause.
QString RequestRetryNote(const RequestFailure& failure, std::chrono::milliseconds wait);

} // namespace shared
