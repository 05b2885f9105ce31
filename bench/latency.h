// The run over a line of a real network: a round trip of 20 ms (delay_proxy.cpp) in front of
// nginx, over http (HTTP/1.1) and over https (HTTP/2), beside the peers (peers.h), each the
// best of three rounds, taking turns. Prints a Markdown table of seconds per file divided by
// the round trip.
#pragma once

#include <vector>

// counts: how many files of 16 KiB, one case for each.
void Latency(const std::vector<int>& counts);
