/*
 * The table search: every pattern over every name of one name table.
 */
#pragma once

#include "files/keyboard_files.h"

// names holds total bytes of names width bytes wide.  Returns 1 when any
// hit was reported, else 0.
int search_name_table(int format_byte, FileKind kind, const char *path,
    const char *names, long total, int width, int pattern_count,
    const char *const *patterns);
