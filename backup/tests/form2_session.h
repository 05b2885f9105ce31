// The program up to the destination-folder window, for the tests of Form2: a real login, real
// folders and a real txt/path.txt, and the clicks an operator makes there.
#pragma once

#include "backup/ombrix_program.h"
#include "backup/windows/folder_list.h"
#include "backup/windows/form1.h"
#include "backup/windows/form2.h"
#include "backup/windows/form3.h"
#include "testsupport/control.h"
#include "testsupport/ombrix_fixture.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

inline const QString kPathFile = QStringLiteral("txt/path.txt");
inline const QString kWarning =
    QStringLiteral("Attenzione la cartella verrà creata nell'ultima cartella che è stata aperta");

// The program up to the destination-folder window: account "a"/"b", and a destination
// folder with subfolders "sub" and "altra".
struct Session : Ombrix {
    QTemporaryDir destinations;
    QString destination = at(QStringLiteral("dest"));

    Session() {
        QDir(destination).mkpath(QStringLiteral("sub"));
        QDir(destination).mkpath(QStringLiteral("altra"));
        account(QStringLiteral("a"), QStringLiteral("b"));
        remember(destination);
    }
    QString base() const { return QDir::cleanPath(destinations.path()); }
    QString at(const QString& relative) const { return base() + QLatin1Char('/') + relative; }
    QByteArray remembered() const { return folder.read(kPathFile); }

    void logIn() { Ombrix::logIn(QStringLiteral("a"), QStringLiteral("b")); }
    ombrix::Form2* form2() const { return program.form2(); }
    ombrix::FolderList* dir1() const { return form2()->folderList(); }
    QPushButton* button(const char* name) const { return Control<QPushButton>(form2(), name); }
    void press(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    void avanti() const { press("Command1"); }
    void creaCartella() const { press("Command2"); }

    QListWidgetItem* entry(const QString& path) const {
        for (int row = 0; row < dir1()->count(); ++row)
            if (ombrix::FolderList::folderOf(dir1()->item(row)) == path)
                return dir1()->item(row);
        return nullptr;
    }
    QPoint centre(const QString& path) const {
        dir1()->scrollToItem(entry(path));
        return dir1()->visualItemRect(entry(path)).center();
    }
    // As the window system delivers a double click: a click, then the double click.
    void open(const QString& path) const {
        const QPoint point = centre(path);
        QTest::mouseClick(dir1()->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(dir1()->viewport(), Qt::LeftButton, {}, point);
    }
    void highlight(const QString& path) const {
        QTest::mouseClick(dir1()->viewport(), Qt::LeftButton, {}, centre(path));
    }
    bool onlyForm2Shown() const {
        return !program.form3()->isVisible() && form2() && form2()->isVisible() &&
               (!program.form1() || !program.form1()->isVisible());
    }
    bool onlyForm1Shown() const {
        return !program.form3()->isVisible() && !form2()->isVisible() && program.form1() &&
               program.form1()->isVisible();
    }
};
