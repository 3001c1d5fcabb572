/*
 * The table search: every pattern over every name of one name table.
 */
#pragma once

#include "files/keyboard_files.h"
#include "platform/stream.h"

// names holds total bytes of names width bytes wide, of file.  Returns 1 when any
// hit was reported, else 0.
int search_name_table(int format_byte, FileKind kind, const FileRef &file,
    const char *names, long total, int width, int pattern_count,
    const char *const *patterns);
