// A window of Tavelo: its boxes are titled "Tavelo", and closing it ends the program.
#pragma once

#include "desktop/program_window.h"

namespace tavelo {

class TaveloWindow : public shared::ProgramWindow {
  public:
    explicit TaveloWindow(QWidget* parent = nullptr)
        : shared::ProgramWindow(QStringLiteral("Tavelo"), parent) {}
};

} // namespace tavelo
