/*
 * What the walk reports to.
 */
#pragma once

#include <string>
#include <vector>

#include "files/entry_sink.h"

// What the walk reports to: the sink its hits go to, the counts it keeps
// of keyboard files and trouble, and whether standard error is a
// terminal, where its messages show control characters as '?'.  The
// walk reads a file that the mask's file part did not choose with a
// report of its own: its entries go to the sink marked as not chosen,
// its counts are not the run's, and its messages wait in held_back
// instead of being said, for the walk to say or not as they matter.
struct WalkReport {
	EntrySink &sink;
	RunCounts &counts;
	bool errors_terminal = false;
	bool chosen = true;
	std::vector<std::string> *held_back = nullptr;
};
