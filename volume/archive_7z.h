/*
 * How many bytes a 7z archive's header unpacks to, read from its first
 * bytes before libarchive reads it: libarchive reads the header whole,
 * with a record for every member, so a header too large for the memory
 * of a run is refused before it is read.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads up to n of the archive's bytes at offset at; fewer at its end.
using ArchiveReadAt = std::function<size_t(int64_t at, unsigned char *buffer,
    size_t n)>;

// The bytes the header of the 7z archive that read reads unpacks to (all
// that its coders write, counted whole), as the archive says; 0 where it
// is no 7z or its header cannot be read so far (libarchive then says
// why).
uint64_t seven_zip_header_length(const ArchiveReadAt &read);
