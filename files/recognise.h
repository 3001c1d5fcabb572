/*
 * Recognising a keyboard file of a place, counting it, and handing it to
 * the name-table loader.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/keyboard_files.h"
#include "files/walk_report.h"
#include "platform/stream.h"
#include "volume/place.h"

// Opens file i of the place (of the file system by its path alone, where
// place is null), of this kind by its name, tests its magic
// and searches it; 1 when it yielded a match, else 0.  A backing-sequence
// or song file too small to hold data is counted without its magic being
// looked at, even when it cannot be read.  size is the listing's, or -1;
// the first read then shows it, and only a file that cannot be opened is
// asked for its size.  A file of an image whose clusters end after
// cut_length bytes (-1: they do not) is searched as far as it goes.
// The records of the entries listed are read through the same open file;
// bytes_read, when given, grows by the bytes read of it.
int recognise_file(Place *place, size_t i, FileRef file, int64_t size,
    int64_t cut_length, FileKind kind, WalkReport &report,
    int pattern_count, const char *const *patterns,
    uint64_t *bytes_read = nullptr);
