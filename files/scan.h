/*
 * The scan: every keyboard file that the mask names is recognised,
 * counted and handed to the name-table loader.
 */
#pragma once

// Returns 1 when any file yielded a match, else 0.
int scan_files(const char *mask, int pattern_count,
    const char *const *patterns);
