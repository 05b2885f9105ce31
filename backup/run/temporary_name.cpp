/*
 * Builds the names of the run's own files as the separator plus an eight-character tail: random
 * hexadecimal digits for body files, and a tail derived from the process id for probes.
 */
#include "backup/run/temporary_name.h"

#include <QRandomGenerator>

#include <cstdio>
#include <unistd.h>

namespace ombrix {

namespace {

constexpr std::string_view kSeparator = ".######";
constexpr std::size_t kTailLength = 8; // what follows the separator

} // namespace

std::string NewTemporaryName() {
    char tail[kTailLength + 1];
    std::snprintf(tail, sizeof tail, "%08x", QRandomGenerator::global()->generate());
    return std::string(kSeparator) + tail;
}

std::string ProbeName() {
    char tail[kTailLength + 1];
    // 100000 plus pid % 900000 always has six digits, so the tail is always eight characters: pid
    // 1234 gives "Ab101234".
    std::snprintf(tail, sizeof tail, "Ab%06u",
                  100000u + static_cast<unsigned>(::getpid()) % 900000u);
    return std::string(kSeparator) + tail;
}

bool IsTemporaryName(std::string_view name) {
    // Checks only length and prefix, never the tail's characters.
    return name.size() == kSeparator.size() + kTailLength && name.starts_with(kSeparator);
}

} // namespace ombrix
