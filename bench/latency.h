// The run over a line of a real network (delay_proxy.cpp) in front of nginx, over http
// (HTTP/1.1) and over https (HTTP/2), beside the peers (peers.h), each the best of three
// rounds, taking turns. Prints two Markdown tables:
// - a round trip of 20 ms and no rate: seconds per file divided by the round trip;
// - a round trip of 20 ms at 100 Mbit/s each way: seconds, and their ratio to the line's limit
//   for the same bytes, measured in the same run (raw_stream.h) plus the round trips that
//   cannot overlap (the list, the list asked again, the clearing request).
#pragma once

#include <vector>

// counts: how many files of 16 KiB over the line without a rate, one case for each (none: no
// such table).
// withRate: also the line with a rate (2,000 × 16 KiB and 4 × 16 MiB).
void Latency(const std::vector<int>& counts, bool withRate);
