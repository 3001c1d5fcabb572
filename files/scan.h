/*
 * The scan: every keyboard file that the mask names is recognised,
 * counted and handed to the name-table loader.
 */
#pragma once

#include <cstdint>

#include "files/walk_report.h"

// Returns 1 when any file yielded a match, else 0.  work, when given,
// receives what the scan read.  The files are read and searched on jobs
// threads, the output the same for any number.
int scan_files(const char *mask, int pattern_count,
    const char *const *patterns, WalkReport &report,
    ScanWork *work = nullptr, int jobs = 1);
