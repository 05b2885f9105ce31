// How a run's progress shows (run_window.h, Progress): perc's caption, the percentage rounded
// half to even, then "%", worded anew only when that whole percent changes, which is also when
// the dock is told; barra as wide as that share of Shape1, past it too; perc in the highlight
// colour past half of the list, exactly half not past it. Header-only, so that a window of the
// tests shows it as the backup window does.
#pragma once

#include "backup/run/run_window.h"

#include <QString>

#include <cmath>
#include <optional>

namespace ombrix {

class ProgressLook {
  public:
    struct Look {
        QString caption;   // perc
        float barWidth;    // barra
        bool highlighted;  // perc's colour
        bool wholeChanged; // the whole percent is another than the last shown: tell the dock
        long long whole;   // the whole percent
    };

    // perc's caption for a percentage.
    static QString Caption(double percent) { return QString::number(Whole(percent)) + u'%'; }

    // A new run: its first progress is told whole.
    void reset() { whole_.reset(); }

    // frame: Shape1's width, that of 100 %.
    Look of(const Progress& progress, double frame) {
        const double p = progress.percent();
        const long long whole = Whole(p);
        const bool changed = whole != whole_;
        if (changed) {
            whole_ = whole;
            caption_ = Caption(p);
        }
        return {caption_, static_cast<float>(frame * p / 100), p > kHighlightedAbove, changed,
                whole};
    }

  private:
    static constexpr double kHighlightedAbove = 50;

    // nearbyint follows the default rounding mode: halves go to the even neighbour.
    static long long Whole(double percent) { return std::llround(std::nearbyint(percent)); }

    std::optional<long long> whole_;
    QString caption_;
};

} // namespace ombrix
