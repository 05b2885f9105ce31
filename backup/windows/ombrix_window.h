// A window of Ombrix: its boxes are titled "Ombrix", and closing it ends the program.
#pragma once

#include "desktop/program_window.h"

namespace ombrix {

class OmbrixWindow : public shared::ProgramWindow {
  public:
    explicit OmbrixWindow(QWidget* parent = nullptr)
        : shared::ProgramWindow(QStringLiteral("Ombrix"), parent) {}
};

} // namespace ombrix
