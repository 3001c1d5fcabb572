/*
 * The match listing: one line per hit on standard output, with paging and
 * the Esc abort.
 */
#pragma once

#include "files/keyboard_files.h"

// Lists one hit.  name is the 10-byte slot (not zero-terminated) and
// length its length without trailing spaces.
void report_match(FileKind kind, const char *path, int index,
    const char *name, long length);

// Before the first entry and after the last: the forms that frame their
// entries (the HTML page) write their beginning and their end.  The mask
// and the patterns are those the user gave.
void report_begin(const char *mask, int pattern_count,
    const char *const *patterns);
void report_end();
