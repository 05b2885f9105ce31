// A body on its way into its file, from its request until the saved files take it whole
// (saved_files.h). Its file is made in the folder its entry leads to, without a name or under a
// temporary one (destination_folders.h): at once with makeFile(), or at its first bytes. A file
// that cannot be made refuses the bytes, and writeFailure() says why, naming the file.
//
// Letting go of a body is destroying it: nothing of its file stays. Only handOver(), which the
// saved files call for a whole body, keeps the file.
#pragma once

#include "backup/run/body_file.h"
#include "backup/run/destination_folders.h"
#include "backup/run/saving_failures.h"

namespace ombrix {

class IncomingBody {
  public:
    // folders: where place comes from, and where the file is made; it outlives the body.
    IncomingBody(DestinationFolders& folders, Place place);
    ~IncomingBody();
    IncomingBody(const IncomingBody&) = delete;
    IncomingBody& operator=(const IncomingBody&) = delete;

    const Place& place() const { return file_.place; }
    // Where the bytes go.
    BodyFile& sink() { return sink_; }
    // The file is made now, if it is not made yet.
    void makeFile();
    // A write was refused for want of room.
    bool diskFull() const { return sink_.diskFull(); }
    // The file could not be made, or a write was refused: why, naming the file; or nothing.
    SavingFailure writeFailure() const;
    // The body's name was found taken at its entry's turn, after its file was made: place, the
    // same folder and name, says so (Place::taken).
    void nameTaken(Place place) { file_.place = std::move(place); }
    // Where the whole body came from, and what the server said of it, for the record.
    void servedBy(QUrl url, Validators validators) {
        file_.url = std::move(url);
        file_.validators = std::move(validators);
    }
    // The whole body's file, for the saved files to sync and name; the body holds it no more.
    NewFile handOver();

  private:
    DestinationFolders& folders_;
    NewFile file_;
    BodyFile sink_;
    bool handedOver_ = false;
};

} // namespace ombrix
