// How the bodies of a run become files that cannot be lost: only whole, on stable storage
// before they take their names, never over an existing file, and with every folder the run
// looked into on stable storage before the server is told to clear its copies.
//
// A body is written into a file that its destination folder makes without a name, or under a
// temporary name where the file system has no such files (incoming_body.h), so that nothing of
// it takes an entry's name if the program dies. Whole bodies gather in a batch; a full
// batch (256 files, 16 MiB, or half a second old) has its file systems synced on a helper thread
// while the run goes on with the next entries, then each of its bodies is read back from the
// disk (body_digest.h) and, when it gives the bytes as received, takes its name. A body the
// disk did not keep fails the run, naming its file: nothing of that batch is named. A batch a
// second old is synced and named whatever the entry in hand is doing (nameWholeMeanwhile()),
// so that a program killed loses no more than a second of finished files. Syncing each file
// alone would cost far more than a small file's transfer; only on FUSE file systems, which a
// syncfs does not reach, is each file synced on its own.
//
// A body takes its name in the folder it was made in, once that folder is seen to be still
// where the entry leads (DestinationFolders::name): a folder moved away meanwhile gets nothing.
// A body whose name a file not known to be the server's holds (Place::taken) is compared with
// that file, read back from the disk too: the same bytes, the body goes; others, it takes the
// first free name beside it (DestinationFolders::nameBeside), and takeNotes() tells. Every
// file named, or found the same, is written into the record (saved_records.h) once it has its
// name: a few thousand rows in a transaction, and whatever is left as finish() ends, so that
// every row is in before the clearing request (makeDurable() finishes first). Rows left
// unwritten (the program killed) only make the next run compare those files.
//
// finish() completes every batch in hand: the run calls it at a stop, a failure and the
// end of the list, so that the entry in hand is always wholly saved. nameWholeMeanwhile()
// starts the same while the run waits to ask for the body in hand again, so that no whole
// body waits unnamed behind that wait; complete(), finish() and makeDurable() go on from it.
// complete(), finish() and makeDurable() are coroutines: waiting for a sync, the run lets the
// window's event loop go on. Once the run stops (its token), they wait for the helper on the
// spot instead, and a wait in hand ends as soon as the helper is done: the waiting coroutine
// goes on before the stop is through.
#pragma once

#include "backup/core/wake_up.h"
#include "backup/run/destination_folders.h"
#include "backup/run/incoming_body.h"
#include "backup/run/saved_records.h"
#include "backup/run/saving_failures.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFuture>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace ombrix {

class Disk;

class SavedFiles {
  public:
    // folders: where the bodies' places come from, and where their files are named; it outlives
    // this object. disk: what syncs them.
    // stop: the run's; once it is asked, nothing waits through the event loop any more.
    SavedFiles(Disk& disk, DestinationFolders& folders, SavedRecords& records,
               std::stop_token stop);
    // Bodies not yet named are dropped: an unnamed file vanishes, a temporary one is removed.
    ~SavedFiles();
    SavedFiles(const SavedFiles&) = delete;
    SavedFiles& operator=(const SavedFiles&) = delete;

    // The body is whole: it joins the batch. Its write failure (its file could not be made, or
    // a write was refused: nothing of it stays), or that of an earlier batch that could not be
    // synced or named, or nothing.
    QCoro::Task<SavingFailure> complete(std::unique_ptr<IncomingBody> body);

    // True when a whole body for this local path waits for its name.
    bool holds(const QString& localPath) const { return waiting_.count(localPath) != 0; }
    // Every whole body synced and named; the failure, or nothing.
    QCoro::Task<SavingFailure> finish();
    // finish(), then every folder the run looked into on stable storage too.
    QCoro::Task<SavingFailure> makeDurable();
    // The request for the body in hand waits to go out again: every whole body is synced and
    // named meanwhile, without waiting here. What that meets is told by the next complete(),
    // finish() or makeDurable(), which wait for it first. Nothing when it is under way already.
    void nameWholeMeanwhile();
    // Where the files named are recorded: what a look-up asks before it trusts a name.
    SavedRecords& records() const { return records_; }
    // The files saved beside another file of their name since the last call.
    std::vector<shared::RunNote> takeNotes() { return std::exchange(notes_, {}); }

  private:
    struct Batch {
        std::vector<NewFile> bodies;
        qint64 bytes = 0;
        QElapsedTimer age;
    };
    // A body to read back: through its own descriptor where it has no name; by its temporary
    // name, on a descriptor that never wrote it, where it has one (a FUSE disk may answer the
    // writer's descriptor with what it has not written yet).
    struct ReadBackWork {
        int file;
        int folder;
        std::string temporary;
        Sha256 received;
        std::string taken; // the name of the file to compare it with, if any
    };
    // The file that holds a body's name, as the helper found it before asking the medium for
    // it: synced, a regular file of the body's size; nothing otherwise (another file).
    using TakenFile = std::optional<FileIdentity>;
    // A body as the helper found it once read back: its file, and for one whose name is taken,
    // whether the file there has the same bytes (read back too) and which file that is.
    struct Checked {
        FileIdentity identity;
        bool same = false;
        FileIdentity taken;
    };
    // What one sync on the helper thread does: syncfs through each of filesystems, fsync of
    // each of files, then each body read back, in the batch's order, against its digest.
    struct SyncWork {
        std::vector<int> filesystems;
        std::vector<int> files;
        std::vector<ReadBackWork> readBack;
    };
    // What the helper found: a sync that failed (error), or the first body, by its place in the
    // batch, that did not read back as received (notKept; error when it could not be read).
    struct Synced {
        std::error_code error;
        std::optional<std::size_t> notKept;
        std::vector<Checked> checked; // in the batch's order, when every body read back
    };

    QCoro::Task<SavingFailure> caughtUp();
    bool full() const;
    QCoro::Task<SavingFailure> rotate();
    QCoro::Task<SavingFailure> nameSynced();
    template <typename T> QCoro::Task<T> waitForHelper(QFuture<T> future);
    void drop(NewFile& body);
    Synced sync(const SyncWork& work);
    TakenFile askTheMedium(const ReadBackWork& body);
    static std::pair<std::error_code, bool> readBack(const ReadBackWork& body);
    static Checked compare(const ReadBackWork& body, const TakenFile& taken);
    SavingFailure nameOne(NewFile& body, const Checked& checked);
    void record();

    Disk& disk_;
    DestinationFolders& folders_;
    SavedRecords& records_;
    std::vector<shared::RunNote> notes_; // files saved beside another of their name
    std::vector<SavedRow> unrecorded_;   // rows of files named, not yet in the record
    Batch filling_;
    Batch syncing_;
    QFuture<Synced> syncDone_;
    std::set<QString> waiting_;    // local paths of whole bodies not yet named
    WakeUp* helperWait_ = nullptr; // a wait for the helper in hand
    std::optional<QCoro::Task<SavingFailure>> meanwhile_; // nameWholeMeanwhile()'s, not yet met
    QTimer namedWithin_; // a batch's first body a second old: it is named meanwhile
    std::stop_token stop_;
    std::stop_callback<std::function<void()>> onStop_; // ends the wait in hand
};

} // namespace ombrix
