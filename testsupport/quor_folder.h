// A folder laid out as the Quor server's, for nginx to serve (nginx_server.h): files under
// quor/img_upload/, the list beside them, the clearing answer under quor/backup/.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

struct QuorFolder {
    QTemporaryDir root;
    QString uploads = root.filePath(QStringLiteral("quor/img_upload"));

    QuorFolder() {
        QDir(root.path()).mkpath(QStringLiteral("quor/img_upload/quorbackup"));
        QDir(root.path()).mkpath(QStringLiteral("quor/backup"));
        WriteFile(root.filePath(QStringLiteral("quor/backup/cancellacopie.php")),
                  "Copie cancellate.");
    }
    QString file(const QString& entry) const { return uploads + u'/' + entry; }
    void list(const QStringList& names) const {
        QByteArray list;
        for (const QString& name : names)
            list += name.toUtf8() + "######";
        WriteFile(file(QStringLiteral("quorbackup/quorbackuplog.sav")), list);
    }
};
