#include "backup/core/quor_urls.h"

namespace ombrix {

namespace {

QUrl Tolerant(const QString& address) {
    return QUrl(address, QUrl::TolerantMode);
}

} // namespace

QuorUrls::QuorUrls(const QString& serverAddress) {
    const QString upload = serverAddress + QStringLiteral("/quor/img_upload/");
    uploadOnWire_ = Tolerant(upload).toEncoded();
    fileList_ = Tolerant(upload + QStringLiteral("quorbackup/quorbackuplog.sav"));
    clearing_ = Tolerant(serverAddress + QStringLiteral("/quor/") +
                         QStringLiteral("backup/cancellacopie.php"));
}

QUrl QuorUrls::file(QByteArrayView entryBytes) const {
    // Joined in encoded form: parsed as text, an escape that is not UTF-8 ("%E8") would be
    // replaced.
    return QUrl::fromEncoded(uploadOnWire_ + entryBytes.toByteArray().toPercentEncoding("/"),
                             QUrl::TolerantMode);
}

} // namespace ombrix
