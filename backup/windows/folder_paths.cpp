#include "backup/windows/folder_paths.h"

#include <QCollator>
#include <QDir>
#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace ombrix {

std::optional<QString> NormalFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

QStringList FolderChain(const QString& folder) {
    QStringList chain{QStringLiteral("/")};
    QString path;
    for (const QString& name : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + name;
        chain.append(path);
    }
    return chain;
}

QString FolderName(const QString& folder) {
    if (folder == QStringLiteral("/"))
        return folder;
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ChildFolder(const QString& parent, const QString& name) {
    return parent.endsWith(QLatin1Char('/')) ? parent + name : parent + QLatin1Char('/') + name;
}

namespace {

// Whether the entry of the open folder is a folder, or a link to one: its type as the listing
// gave it, asked of the file system only for a link or where the listing did not say.
bool IsFolder(int folder, const dirent& entry) {
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat info;
    return ::fstatat(folder, entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

// The destination folder gathers every saved file, a million after some years: the listing is
// read once, and only the folders in it become texts.
QStringList Subfolders(const QString& folder) {
    QStringList names;
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return names;
    const int descriptor = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.' && IsFolder(descriptor, *entry))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(listing);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

} // namespace ombrix
