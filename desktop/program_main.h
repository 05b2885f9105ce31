// The whole of a program's main(): the application with Qt's Italian texts and the identity
// the desktop knows it by (its desktop file's name, which a dock matches its windows to, and
// its icon, compiled in from the packaged SVG as ":/icons/<id>.svg"), the program started
// from its own folder (the folder of the running executable), the event loop; before all of
// it, a look that a silent session bus cannot hold the first window (desktop_bus.h).
#pragma once

#include "desktop/desktop_bus.h"
#include "desktop/italian.h"
#include "shared/text_codec.h"

#include <QApplication>
#include <QIcon>
#include <QString>

namespace shared {

// desktopId: "ombrix" for ombrix.desktop and ":/icons/ombrix.svg".
template <typename Program> int RunProgram(int argc, char* argv[], const char* desktopId) {
    StartWithoutASilentSessionBus(argc > 0 ? argv[0] : desktopId);
    QApplication app(argc, argv);
    InstallQtItalian(app); // the standard buttons of the boxes in Italian
    const QString id = QString::fromLatin1(desktopId);
    QGuiApplication::setDesktopFileName(id);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/") + id + QStringLiteral(".svg")));
    // The program ends through its own close handling, never by a window merely hiding.
    app.setQuitOnLastWindowClosed(false);
    Program program(ToPath(QCoreApplication::applicationDirPath()));
    program.start();
    return app.exec();
}

} // namespace shared
