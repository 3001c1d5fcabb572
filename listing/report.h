/*
 * The match listing: one line per hit on standard output, with paging and
 * the Esc abort.
 */
#pragma once

#include "files/keyboard_files.h"

// Before the first hit: with --csv or --json, standard output is set to
// carry data as written, and CSV gets its header row, entries or none.
void report_start();

// Lists one hit.  name is the 10-byte slot (not zero-terminated) and
// length its length without trailing spaces.
void report_match(FileKind kind, const char *path, int index,
    const char *name, long length);
