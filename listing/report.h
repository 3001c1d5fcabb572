/*
 * The match listing: one tab-separated line per hit on standard output,
 * under a two-line heading, with paging and the Esc abort.
 */
#pragma once

#include "files/keyboard_files.h"

// Lists one hit.  name is the 10-byte slot (not zero-terminated); length,
// its trimmed length, is not needed by the listing.
void report_match(FileKind kind, const char *path, int index,
    const char *name, long length);

// Ends the run after Esc: the message, then status 1 through the normal
// exit, which flushes standard output.
[[noreturn]] void abort_on_escape();

constexpr int page_lines = 24;
constexpr int key_escape = 27;
