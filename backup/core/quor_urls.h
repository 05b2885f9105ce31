// The addresses of the three requests made to one Quor server, made once per run from the
// server address by plain concatenation: nothing is trimmed, added or removed, so a server
// address with a trailing slash gives a doubled slash.
//
//   upload address  = server address + "/quor/img_upload/"
//   file list       = upload address + "quorbackup/quorbackuplog.sav"
//   file            = upload address + entry
//   clearing        = server address + "/quor/" + "backup/cancellacopie.php"
//
// The entry is its own bytes, exactly as the list gave them, percent-encoded where a byte
// cannot stand in a path (its "/" kept as the separator of subfolders), so that a blank,
// '#', '?', '%', a line break or a byte above 127 reaches the server as part of the name
// instead of starting a fragment or a query. A list written in Windows-1252 asks for
// "caff%E8.png", one written in UTF-8 for "caff%C3%A8.png".
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <cstddef>

namespace ombrix {

class QuorUrls {
  public:
    explicit QuorUrls(const QString& serverAddress);

    const QUrl& fileList() const { return fileList_; }
    QUrl file(QByteArrayView entryBytes) const;
    const QUrl& clearing() const { return clearing_; }

  private:
    QByteArray uploadOnWire_; // the upload address as it goes on the wire, for every entry
    QUrl fileList_;
    QUrl clearing_;
};

// Text answers are held whole, so each has a bound; an answer past it is a failure. The
// clearing answer is shown in a text box.
inline constexpr std::size_t kFileListLimit = std::size_t(256) << 20;
inline constexpr std::size_t kClearingAnswerLimit = std::size_t(1) << 20;

} // namespace ombrix
