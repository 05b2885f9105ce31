/*
 * Builds each saving failure as an EntryFailure of its cause, naming the local path, folder or
 * entry given, with the system error where there is one.
 */
#include "backup/run/saving_failures.h"

#include "backup/run/entry_file.h"

namespace ombrix {

using shared::EntryFailure;
using shared::EntryFailureCause;

namespace {

// The error defaults to none: the name-based failures below carry only a cause and a name.
EntryFailure Entry(EntryFailureCause cause, const QString& name, std::error_code error = {}) {
    return EntryFailure(cause, name, error);
}

} // namespace

EntryFailure CannotWrite(const QString& localPath, const std::error_code& error) {
    return Entry(EntryFailureCause::CannotWrite, localPath, error);
}

EntryFailure CannotMakeDurable(const QString& localPath, const std::error_code& error) {
    return Entry(EntryFailureCause::NotDurable, localPath, error);
}

EntryFailure NotKept(const QString& localPath, const std::error_code& error) {
    return Entry(EntryFailureCause::NotKept, localPath, error);
}

EntryFailure ClearingNotMarked(const QString& path, const std::error_code& error) {
    return Entry(EntryFailureCause::ClearingNotMarked, path, error);
}

EntryFailure CannotMakeFolderDurable(const QString& folder, const std::error_code& error) {
    return Entry(EntryFailureCause::FolderNotDurable, folder, error);
}

// Entry names pass through ShownText() before they become the failure's name, whereas local paths
// are kept as given.
EntryFailure InvalidEntryName(const QString& entry) {
    return Entry(EntryFailureCause::InvalidName, ShownText(entry));
}

EntryFailure EntryNameTooLong(const QString& entry) {
    return Entry(EntryFailureCause::NameTooLong, ShownText(entry));
}

EntryFailure LeadsOutOfTheFolder(const QString& entry) {
    return Entry(EntryFailureCause::LeadsOutside, ShownText(entry));
}

EntryFailure FolderMovedMeanwhile(const QString& localPath) {
    return Entry(EntryFailureCause::FolderMoved, localPath);
}

EntryFailure CaseNotKept(const QString& localPath) {
    return Entry(EntryFailureCause::CaseNotKept, localPath);
}

EntryFailure FoldedOntoAnother(const QString& localPath, const QString& other) {
    // Only this failure carries a second name, set in other after construction.
    EntryFailure failure = Entry(EntryFailureCause::FoldedOnto, localPath);
    failure.other = other;
    return failure;
}

} // namespace ombrix
