/*
 * The file part of a mask, matched in one place: over the names of the
 * files that a place's kind lists, whatever the kind.  A file part
 * without wildcards names a file as the place's kind finds names (inside
 * a FAT volume by its name or its 8.3 name ignoring case, inside an
 * archive ignoring case as a PC does); an empty one names every file.
 */
#pragma once

#include <cstddef>
#include <vector>

#include "volume/place.h"

// Whether name fits the file part of a mask, both read as UTF-8 (a byte
// that starts no character is one of its own): "*" any run of
// characters, "?" exactly one, other characters themselves ignoring case
// as a PC does (ASCII's letters and the accented ones: "müller.sty" fits
// "MÜLLER.STY").  A
// file part ending in ".*" also fits names without that extension, as
// under DOS; an empty file part fits every name.
bool mask_fits(const char *name, const char *file_part);

// The files of the place that fit file_part, in the order of its listing.
std::vector<size_t> mask_files(Place &place, const char *file_part);
