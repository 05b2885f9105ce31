// A window of Ombrix: its boxes are titled "Ombrix", and closing it ends the program.
#pragma once

#include "desktop/program_window.h"

namespace ombrix {

// The program's name, as its boxes and the desktop's notifications are titled.
inline constexpr const char* kProgramName = "Ombrix";
// Its desktop entry's name (ombrix.desktop), which the desktop knows its windows by, and its
// icon's.
inline constexpr const char* kDesktopId = "ombrix";

class OmbrixWindow : public shared::ProgramWindow {
  public:
    explicit OmbrixWindow(QWidget* parent = nullptr)
        : shared::ProgramWindow(QString::fromLatin1(kProgramName), parent) {}
};

} // namespace ombrix
