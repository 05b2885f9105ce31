/*
 * With exactly two arguments, the first being the check option, the folder is checked with no
 * window; otherwise the windowed program runs.
 */
#include "backup/folder_check.h"
#include "backup/ombrix_program.h"
#include "backup/windows/ombrix_window.h"
#include "desktop/program_main.h"

#include <QString>

#include <cstring>

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], ombrix::kCheckOption) == 0)
        return ombrix::CheckFolder(QString::fromLocal8Bit(argv[2]));
    return shared::RunProgram<ombrix::OmbrixProgram>(argc, argv, ombrix::kDesktopId);
}
