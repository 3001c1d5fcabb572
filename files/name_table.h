/*
 * Name-table loading: the entry names of one open keyboard file, brought
 * into one buffer of 10-byte names and handed to the search.
 */
#pragma once

#include "files/entry_sink.h"
#include "files/keyboard_files.h"
#include "platform/stream.h"

// Hands what the search finds to sink, marked chosen or not; returns 1 when it found any name,
// else 0, as when no table could be loaded.
// The stream stays open; the caller closes it.  cut_length, when not -1,
// is how far a damaged file's bytes go, as is where a read of its runs
// ended early: its names are taken as far as they are there, where a
// whole file's table that is short is none.
int load_name_table(int format_byte, FileKind kind, const FileRef &file,
    Stream *stream, int pattern_count, const char *const *patterns,
    EntrySink &sink, bool chosen = true, int64_t cut_length = -1);
