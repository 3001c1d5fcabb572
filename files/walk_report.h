/*
 * What the walk reports to.
 */
#pragma once

#include <cstdint>

#include "files/entry_sink.h"

// What the walk reports to: the sink its hits go to, the counts it keeps
// of keyboard files and trouble, and whether standard error is a
// terminal, where its messages show control characters as '?'.
struct WalkReport {
	EntrySink &sink;
	RunCounts &counts;
	bool errors_terminal = false;
};

// The work of a scan, for tests that bound it.
struct ScanWork {
	uint64_t folders_read;   // folders and image directories read
	uint64_t files_searched; // keyboard files opened or counted
	uint64_t file_bytes;     // read of keyboard files, for their names
	                         // and their entries' records
	uint64_t directory_bytes;  // read as directory inside images
	uint64_t archive_bytes;    // decompressed inside archives
	uint64_t archive_again;    // members decompressed a second time
};
