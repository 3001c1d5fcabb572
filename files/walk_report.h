/*
 * What the walk reports to.
 */
#pragma once

#include "files/entry_sink.h"

// What the walk reports to: the sink its hits go to, the counts it keeps
// of keyboard files and trouble, and whether standard error is a
// terminal, where its messages show control characters as '?'.
struct WalkReport {
	EntrySink &sink;
	RunCounts &counts;
	bool errors_terminal = false;
};
