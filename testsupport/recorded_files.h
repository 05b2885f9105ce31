// Files a test puts in a destination folder as a run of the program in programFolder would have
// saved them from the server at serverAddress: each gets its row in the folder's record of saved
// files, not cleared since, so that such a run trusts it and asks nothing for it.
#pragma once

#include "backup/core/quor_urls.h"
#include "backup/run/body_digest.h"
#include "backup/run/clearing_register.h"
#include "backup/run/saved_records.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

inline void RecordAsSaved(const std::filesystem::path& programFolder, const QString& destination,
                          const QString& serverAddress, const QStringList& entries) {
    const ombrix::QuorUrls urls(serverAddress);
    const QString server = urls.fileList().toString();
    ombrix::SavedRecords records(server, ombrix::ClearingRegister(programFolder, server).mark());
    std::vector<ombrix::SavedRow> rows;
    for (const QString& entry : entries) {
        QFile file(QDir(destination).filePath(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        ombrix::BodyDigest digest;
        digest.add(bytes.constData(), bytes.size());
        struct stat info {};
        ::fstat(file.handle(), &info);
        rows.push_back({.destination = destination,
                        .entry = entry,
                        .url = urls.file(entry.toUtf8()).toString(),
                        .localName = entry,
                        .identity = ombrix::IdentityOf(info),
                        .digest = digest.value(),
                        .validators = {}});
    }
    records.remember(destination, std::move(rows));
}
