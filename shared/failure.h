// The one failure currency of both programs: what was being done, to what, and why, with no
// words. Lower layers return one of these kinds; the one phrasebook (desktop/failure_text.h)
// turns any of them into the Italian message the operator reads, naming the file or the URL
// and the cause.
#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <variant>

namespace shared {

// A data file (txt/backup.txt, txt/path.txt, dat/cfg.txt) that could not be read or written.
enum class FileFailureCause {
    Missing,     // no file at the path
    Unreadable,  // it exists but cannot be opened or read
    Damaged,     // it was read, but does not hold what it should
    CannotWrite, // it could not be written; the previous content is untouched
    NotDurable,  // the new content is in place, but not surely on stable storage
    NotAFile,    // a pipe, a device or a socket stands in its place
    TooLarge,    // it holds more than any data file can (kDataFileLimit)
    Link,        // a symbolic link stands in its place, and is not followed
};

struct FileFailure {
    std::filesystem::path file;
    FileFailureCause cause;
    std::error_code error; // the system's reason, where there is one
};

// Why a request to the server got no complete answer.
enum class TransferOutcome {
    NotHttp,           // the address is not http:// or https://
    BadAddress,        // the address is no valid URL
    ProxyNotFound,     //
    HostNotFound,      //
    Refused,           // connection refused or server unreachable
    TimedOut,          // libcurl's own time limit
    NothingFor,        // no byte for the idle limit: amount is the limit in milliseconds
    NoAnswerFor,       // bytes came, but not the final status and its headers whole, within the
                       // idle limit (endless 1xx answers, an endless header): amount as above
    CutShort,          // the body ended early: received, and announced (-1 when unknown)
    NothingReceived,   // the server closed the connection without a byte of answer
    Dropped,           // the connection broke
    StreamCut,         // the server ended the answer's HTTP/2 stream before the body's end
    BadReply,          // the server's answer is not HTTP as it should be
    TooManyRedirects,  //
    RedirectToHttp,    // from https to http: detail is the target
    RedirectElsewhere, // to another scheme: detail is the target
    Untrusted,         // the server's certificate: certificateCheck says why, when known
    TlsFailed,         // the secure connection could not be made
    TrustUnreadable,   // the trusted certificates could not be read
    ProxyRefused,      //
    OutOfMemory,       //
    TooLarge,          // a text answer past its bound: amount is the bound in bytes
    SinkRefused,       // the received data could not be written: detail is the reason
    Busy,              // another request is in hand
    NotStarted,        // libcurl would not start the request
    Status,            // the server answered with a status that may pass: amount is the status
    ResumeRefused,     // a cut body asked again from where it broke was not answered with its
                       // rest: amount is the status of that answer
    Other,             // any other network failure: detail is libcurl's own words
};

struct RequestFailure {
    QUrl url;
    TransferOutcome outcome = TransferOutcome::Other;
    std::int64_t received = 0;
    std::int64_t announced = -1;
    std::int64_t amount = 0;
    long certificateCheck = 0; // the TLS library's verification result, 0 when unknown
    QString detail;
    int tries = 1; // how many times the request went out
};

// What no disk holds, in bytes: a name in a folder longer than kNameMaxBytes, a path as long as
// kPathMaxBytes (which counts its final NUL). Past them an entry is NameTooLong.
inline constexpr int kNameMaxBytes = 255;
inline constexpr int kPathMaxBytes = 4096;

// An entry of the file list that was not saved: no file of it stands under its name.
enum class EntryFailureCause {
    InvalidName,       // the entry names no file inside the destination (absolute, "..")
    NameTooLong,       // no file system can hold the name
    LeadsOutside,      // through a link, its folder lies outside the destination
    CannotWrite,       // its file could not be written: error
    NotDurable,        // its file could not be brought to stable storage: error
    NotKept,           // its file did not read back as received: error, or none if it differs
    FolderNotDurable,  // the names saved in a folder could not be brought there: error
    FolderMoved,       // its folder was moved or replaced while it was saved
    ClearingNotMarked, // the register of clearing requests (name) could not take a new mark
    CaseNotKept,       // the folder does not keep the case of names
    FoldedOnto,        // the folder takes its name for another file's: other
    Status,            // the server answered with another status than 200
    Request,           // the request got no complete answer
};

struct EntryFailure {
    EntryFailure(EntryFailureCause why, QString what, std::error_code system = {})
        : cause(why), name(std::move(what)), error(system) {}

    EntryFailureCause cause;
    QString name;           // the entry as listed, or its local file (or folder) as saved
    std::error_code error;  // the system's reason, where there is one
    QString other;          // FoldedOnto: the other file's name, empty when unknown
    int status = 0;         // Status: the HTTP status
    QUrl url;               // Status: the URL answered
    int tries = 1;          // Status: how many times the request went out
    RequestFailure request; // Request: why
};

// A folder the operator chose or asked for that could not be used or made.
enum class FolderFailureCause {
    NotFound,       // the remembered folder does not exist: namedIn is the data file
    ImpossibleName, // the name would not make one folder inside the current one
    Exists,         // a folder or a file of that name is there already
    ParentMissing,  // the folder to make it in is gone
    NotWritable,    // the current folder cannot be written
    System,         // another refusal: error
};

struct FolderFailure {
    FolderFailureCause cause;
    QString folder;
    std::error_code error;
    std::filesystem::path namedIn;
};

using Failure = std::variant<FileFailure, RequestFailure, EntryFailure, FolderFailure>;

// What a run did beside saving the list's files, that the operator is told at its end.
enum class RunNoteKind {
    SavedBeside,       // the file at name was another: the server's was saved as other
    RecordSetAside,    // the record of saved files name could not be used: set aside as other
    RecordDoneWithout, // the record of saved files name could not be used nor begun anew: error
    RecordBusy,        // the record of saved files name stayed busy with another run
};

// A saved file as a later check of its folder found it (Ombrix --verifica).
struct CheckedFile {
    enum class Found { Intact, Changed, Missing, Unreadable };
    QString name; // relative to the folder
    Found found = Found::Intact;
    std::error_code error; // Unreadable: why
};

struct RunNote {
    RunNoteKind kind;
    QString name;  // relative to the destination folder (SavedBeside), or the record's path
    QString other; // SavedBeside: the name given; RecordSetAside: the record's new path
    std::error_code error;
};

} // namespace shared
