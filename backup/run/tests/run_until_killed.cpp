// Runs one backup click with a window without a screen, for a test that kills this process
// in the middle of a body. Arguments: the program folder, the destination folder, and
// "temporary-names" to save as on a file system without unnamed files, or "stall-after-a-name"
// to stop for good once the first file has its name, before the record of saved files knows it.
#include "backup/core/http_client.h"
#include "backup/run/backup_run.h"
#include "backup/run/tests/recording_window.h"
#include "backup/run/tests/test_disks.h"
#include "testsupport/await.h"

#include <QCoreApplication>

#include <unistd.h>

using namespace ombrix;
using namespace shared;

namespace {

// Gives the first name, then stops for good: the test kills the program there.
struct StallingAfterAName : Disk {
    std::error_code linkUnnamed(int fd, int folder, const std::string& name) override {
        const std::error_code error = Disk::linkUnnamed(fd, folder, name);
        while (!error)
            ::pause();
        return error;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    RecordingWindow window;
    window.folder = QString::fromLocal8Bit(argv[2]);
    HttpClient client;
    NoUnnamedFilesDisk temporaryNames;
    StallingAfterAName stalling;
    const QByteArray mode(argv[3]);
    Disk* disk = nullptr;
    if (mode == "temporary-names")
        disk = &temporaryNames;
    else if (mode == "stall-after-a-name")
        disk = &stalling;
    BackupRun run(
        argv[1], [&window] { return window.folder; }, window, client, {}, disk);
    run.click();
    TurnUntil([&run] { return !run.active(); });
    return 0;
}
