// barra: the fill of the backup window's progress bar, as wide as the share done. To assistive
// technology it is the progress bar itself, its value the whole percentage perc shows (past
// 100 where the list lets it go), each change told as it is shown.
#pragma once

#include <QFrame>

namespace ombrix {

class ProgressFill : public QFrame {
    Q_OBJECT
  public:
    explicit ProgressFill(QWidget* parent);

    int percent() const { return percent_; }
    // The whole percentage now shown; a screen reader is told when it changes.
    void setPercent(int percent);

  private:
    int percent_ = 0;
};

} // namespace ombrix
