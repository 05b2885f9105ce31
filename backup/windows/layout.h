// Where the controls of Ombrix's windows stand: every window is 615 × 288 with the pictures'
// column on the left, and each has its own column right of it.
#pragma once

namespace ombrix {

namespace layout {

constexpr int kWindowWidth = 615;
constexpr int kWindowHeight = 288;
constexpr int kPicture2Top = 222; // the second picture of the left column

// A window's column right of the pictures.
struct Column {
    int x;
    int width;
};
constexpr Column kLogin{330, 260};   // Form3
constexpr Column kFolders{322, 285}; // Form2
constexpr Column kBackup{314, 293};  // Form1: up to 8 pixels from the right edge

} // namespace layout

} // namespace ombrix
