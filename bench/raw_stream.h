// The physical limit of a line for a number of bytes: one plain TCP stream carrying them
// through a delay proxy of the same shape, from the connection's first packet to its last byte.
#pragma once

#include "bench/delay_line.h"

#include <QtGlobal>

// Seconds, or -1 when the stream broke.
double RawStreamSeconds(const LineShape& shape, qint64 bytes);
