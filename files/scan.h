/*
 * The scan: every keyboard file that the mask names is recognised,
 * counted and handed to the name-table loader.
 */
#pragma once

#include <cstdint>

#include "files/walk_report.h"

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

// Returns 1 when any file yielded a match, else 0.  work, when given,
// receives what the scan read.
int scan_files(const char *mask, int pattern_count,
    const char *const *patterns, WalkReport &report,
    ScanWork *work = nullptr);
