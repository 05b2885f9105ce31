// The idle limit's clocks of one try of a request. They start when the try reaches the wire:
// when its server's name is looked up for it, when a connection is opened for it, or when its
// request is about to go out on one already open. Until then the request waits in the client's
// queue for a connection or a stream; it is not yet tried, and no limit runs for it.
#pragma once

#include "shared/failure.h"

#include <QElapsedTimer>

#include <chrono>
#include <optional>

namespace ombrix {

class TryClock {
  public:
    // The try reached the wire; the clocks start, once.
    void start();
    bool started() const { return quiet_.isValid(); }
    // The try was found still waiting for its turn on the wire: its clocks start again.
    void restart();
    // A byte of an answer arrived.
    void heard() { quiet_.start(); }

    struct Reading {
        // The limit that ran out: NothingFor (no byte for the limit) or NoAnswerFor (the final
        // answer's head not whole within the limit of the try's start); none while both hold.
        std::optional<shared::TransferOutcome> over;
        std::chrono::milliseconds left{0}; // until one may run out, while none has
    };
    // Against the limit; headWhole: the final answer's head has all arrived. A try not yet
    // on the wire has the whole limit left.
    Reading read(std::chrono::milliseconds limit, bool headWhole) const;

  private:
    QElapsedTimer quiet_; // since the start, then since the last byte
    QElapsedTimer begun_; // since the start
};

} // namespace ombrix
