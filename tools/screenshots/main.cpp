// Takes pictures of the six windows, made from the real widgets on the offscreen platform,
// the backup window in the middle of a run against the local server; and of the backup
// window at the two endings that leave a note: the list changed, the clearing answered 503.
//
//   ombrix-screenshots OUTPUT_FOLDER DEMO_FILES_FOLDER
//   ombrix-screenshots --same-pixels REFERENCE_FOLDER FOLDER
//       exits 0 when every picture of REFERENCE_FOLDER is in FOLDER with the same pixels
//       (decoded: another zlib may write other bytes for the same picture); names the others
#include "admin/tavelo_program.h"
#include "admin/windows/form1.h"
#include "admin/windows/genera.h"
#include "admin/windows/index.h"
#include "backup/ombrix_program.h"
#include "backup/windows/form1.h"
#include "backup/windows/form2.h"
#include "backup/windows/form3.h"
#include "demo_server/quor_server.h"
#include "testsupport/await.h"
#include "testsupport/control.h"
#include "testsupport/ombrix_fixture.h"
#include "testsupport/tavelo_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace ombrix;
using namespace tavelo;
using namespace shared;

namespace {

QString output;
std::string demoFiles; // the folder the server serves

void Save(QWidget* window, const char* name) {
    window->repaint();
    QCoreApplication::processEvents();
    const QString file = QDir(output).filePath(QString::fromLatin1(name) + ".png");
    window->grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

void Click(QWidget* window, const char* button) {
    Control<QPushButton>(window, button)->click();
}

void PhotographTavelo(const TestProgramFolder& program) {
    TaveloProgram tavelo(program.path());
    tavelo.start();
    Save(tavelo.index(), "tavelo-index");
    Click(tavelo.index(), "Command1");
    FillGenera(tavelo, QStringLiteral("operatore"), QStringLiteral("segreta"));
    Click(tavelo.genera(), "Command1");
    Save(tavelo.genera(), "tavelo-genera");
    Click(tavelo.genera(), "Command2");
    Click(tavelo.index(), "Command2");
    FillForm1(tavelo, QStringLiteral("operatore"), QStringLiteral("segreta"),
              QStringLiteral("operatore"), QStringLiteral("nuova"));
    Click(tavelo.form1(), "Command2");
    Save(tavelo.form1(), "tavelo-form1");
}

// The run's end, and then a few frames, so that what the window shows once a frame (the
// scroll bars) has settled before the picture.
void RunToItsEnd(OmbrixProgram& ombrix) {
    Control<QPushButton>(ombrix.form1(), "Command3")->click();
    TurnUntil([&] { return !ombrix.running(); });
    bool settled = false;
    QTimer::singleShot(std::chrono::milliseconds(100), [&] { settled = true; });
    TurnUntil([&] { return settled; });
}

// After the run in the middle of which the first picture was taken: a run during which the
// server's list gains a file, then one whose clearing request is answered 503.
void PhotographEndings(OmbrixProgram& ombrix, QuorServer& server) {
    Click(ombrix.form1(), "Command3"); // "Salvataggio Terminato": back to idle
    QFile::remove(QDir(ombrix.form1()->findChild<QLineEdit*>(QStringLiteral("Text1"))->text())
                      .filePath(QStringLiteral("immagine_018.jpg")));
    const std::string listed = QuorServer::ListOfFolder(demoFiles);
    server.setRequestObserver([&server, listed](const QuorServer::Request& request) {
        if (request.path == std::string(QuorServer::kUploadPrefix) + "immagine_018.jpg")
            server.setListText(listed + "immagine_019.jpg######");
    });
    RunToItsEnd(ombrix);
    Save(ombrix.form1(), "ombrix-form1-list-changed");
    server.setRequestObserver({});
    server.setListText(std::nullopt);
    server.setClearingStatus(503);
    server.setClearingAnswer("Servizio non disponibile.");
    RunToItsEnd(ombrix); // "Riprendi" resumes with one click
    Save(ombrix.form1(), "ombrix-form1-clearing-refused");
}

void PhotographOmbrix(const TestProgramFolder& program, QuorServer& server) {
    OmbrixProgram ombrix(program.path());
    ombrix.start();
    FillLogin(ombrix.form3(), QStringLiteral("operatore"), QStringLiteral("nuova"));
    Save(ombrix.form3(), "ombrix-form3");
    Click(ombrix.form3(), "Command1");
    Save(ombrix.form2(), "ombrix-form2");
    Click(ombrix.form2(), "Command1");
    // Mid-run: the picture is taken while the fourteenth image is on its way.
    server.setSlowBody("immagine_014.jpg", std::chrono::milliseconds(100), 5);
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
        if (Control<QLineEdit>(ombrix.form1(), "Attuale")
                ->text()
                .endsWith(QStringLiteral("immagine_014.jpg"))) {
            watcher.stop();
            Save(ombrix.form1(), "ombrix-form1-running");
        }
    });
    watcher.start(5);
    Control<QPushButton>(ombrix.form1(), "Command3")->click();
    TurnUntil([&] { return !ombrix.running(); });
    PhotographEndings(ombrix, server);
}

// Every picture of reference has the same size and pixels in folder; 1 otherwise.
int SamePixels(const QDir& reference, const QDir& folder) {
    int status = 0;
    for (const QString& name : reference.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const QImage expected =
            QImage(reference.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage made = QImage(folder.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (made.isNull() || made != expected) {
            std::printf("differs from %s: %s\n", qPrintable(reference.filePath(name)),
                        qPrintable(folder.filePath(name)));
            status = 1;
        }
    }
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--same-pixels")
        return SamePixels(QDir(QString::fromLocal8Bit(argv[2])),
                          QDir(QString::fromLocal8Bit(argv[3])));
    if (argc < 3) {
        std::fprintf(stderr, "usage: ombrix-screenshots OUTPUT_FOLDER DEMO_FILES_FOLDER\n");
        return 2;
    }
    output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);
    demoFiles = argv[2];
    QuorServer server(demoFiles);
    server.setDelayPerFile(std::chrono::milliseconds(5));
    // The demo server's own port, so that the address a note names is the same every time.
    if (server.start(8642) < 0) {
        std::fprintf(stderr, "ombrix-screenshots: port 8642 is taken: the pictures of the "
                             "endings name another port\n");
        if (server.start() < 0)
            return 1;
    }

    // A destination of fixed name, so that pictures taken on different days compare equal.
    TestProgramFolder program;
    QDir destination(QDir::temp().filePath(QStringLiteral("ombrix-screenshots/backup")));
    destination.removeRecursively();
    destination.mkpath(QStringLiteral("."));
    program.write(QStringLiteral("dat/cfg.txt"),
                  FieldFile(QString::fromStdString(server.baseUrl())));
    program.write(QStringLiteral("txt/path.txt"), FieldFile(destination.path()));
    PhotographTavelo(program);
    PhotographOmbrix(program, server);
    return 0;
}
