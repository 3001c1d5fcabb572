/*
 * Name-table loading: the entry names of one open keyboard file, brought
 * into one buffer of 10-byte names and handed to the search.
 */
#pragma once

#include "files/keyboard_files.h"
#include "platform/stream.h"

// Returns what the search returns, or 0 when no table could be loaded.
// The stream stays open; the caller closes it.
int load_name_table(int format_byte, FileKind kind, const char *path,
    Stream *stream, int pattern_count, const char *const *patterns);
