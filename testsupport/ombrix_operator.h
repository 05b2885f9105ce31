// Ombrix in its backup window, as an operator reaches it: the demo server serving a folder of
// the test's own (served_files.h), a destination folder remembered,
// the login done and "Avanti >>" clicked; and the clicks and waits of a run.
#pragma once

#include "backup/run/saved_records.h"
#include "backup/windows/form1.h"
#include "backup/windows/form2.h"
#include "backup/windows/saved_files_view.h"
#include "testsupport/await.h"
#include "testsupport/control.h"
#include "testsupport/ombrix_fixture.h"
#include "testsupport/recorded_files.h"
#include "testsupport/served_files.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

struct Operator : Ombrix, ServedFiles {
    QTemporaryDir destination;

    Operator() {
        serverAt(baseUrl());
        remember(destination.path());
        account(QStringLiteral("op"), QStringLiteral("pw"));
        logIn(QStringLiteral("op"), QStringLiteral("pw"));
        advance();
    }
    void advance() {
        QTest::mouseClick(Control<QPushButton>(program.form2(), "Command1"), Qt::LeftButton);
    }
    ombrix::Form1* form1() const { return program.form1(); }
    void clickSalva() {
        QTest::mouseClick(Control<QPushButton>(form1(), "Command3"), Qt::LeftButton);
    }
    // A click on the main button, and the run it starts, if any, carried to its end.
    void runSalva() {
        clickSalva();
        TurnUntil([this] { return !program.running(); });
    }
    QString caption() const { return Control<QPushButton>(form1(), "Command3")->text(); }
    QString perc() const { return Control<QLabel>(form1(), "perc")->text(); }
    QString listText() const {
        return Control<ombrix::SavedFilesView>(form1(), "Elencofile")->text();
    }
    // The files in path, the record of saved files and its journal aside.
    QStringList saved(const QString& path) const {
        QStringList files = QDir(path).entryList(QDir::Files | QDir::Hidden);
        files.removeIf(ombrix::IsRecordFile);
        return files;
    }
    // count entries whose files are in the destination already: a run that fetches nothing.
    QStringList listSaved(int count) {
        QStringList names;
        QByteArray list;
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("s%1.txt").arg(i, 5, 10, QChar(u'0'));
            QFile file(destination.filePath(names.last()));
            [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
            list += names.last().toUtf8() + "######";
        }
        server.setListText(list.toStdString());
        RecordAsSaved(folder.path(), destination.path(), baseUrl(), names);
        return names;
    }
    // Runs action once, at the first turn of the event loop while entries are shown.
    void whenEntriesGo(std::function<void()> action) {
        auto* watcher = new QTimer(form1());
        QObject::connect(watcher, &QTimer::timeout, watcher, [this, watcher, action] {
            if (Control<QLineEdit>(form1(), "Attuale")
                    ->text()
                    .startsWith(QStringLiteral("Stò salvando: "))) {
                watcher->deleteLater();
                watcher->stop();
                action();
            }
        });
        watcher->start(0);
    }
    // Runs action once, as soon as the entry is shown in Attuale and its request waits.
    void whenShown(const QString& entry, std::function<void()> action) {
        auto* watcher = new QTimer(form1());
        watcher->setInterval(1);
        QObject::connect(watcher, &QTimer::timeout, watcher, [this, watcher, entry, action] {
            if (Control<QLineEdit>(form1(), "Attuale")->text() ==
                QStringLiteral("Stò salvando: ") + entry) {
                watcher->deleteLater();
                watcher->stop();
                action();
            }
        });
        watcher->start();
    }
};
