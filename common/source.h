/*
 * A byte source: where the bytes of a volume lie, so that a reader of a
 * stick, a partition table or a track image never needs to know whether
 * they come from an open file, from memory, or from a part of another
 * source.  A part of a source is a source again: a bank of a stick, a
 * partition, the sectors decoded from a track image.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"

struct Source {
	// Reads up to n bytes at the absolute offset at of what context
	// holds; fewer only at its end or on an error.
	size_t (*read)(const void *context, int64_t at, void *buffer,
	    size_t n);
	const void *context;
	int64_t base;  // where this source starts in context's bytes
	int64_t size;  // its length; -1 when not known
};

// The first bytes of a source as they were read once, for a reader that
// would read them again: length of them, fewer than were asked for only
// where the source ends or a read failed.  No bytes: not read yet.
struct SourceHead {
	const unsigned char *bytes = nullptr;
	size_t length = 0;
};

// Reads up to n bytes at offset at of the source, never past its size.
size_t source_read(const Source &source, int64_t at, void *buffer,
    size_t n);

// Whether all n bytes at at were there.
bool source_read_all(const Source &source, int64_t at, void *buffer,
    size_t n);

// length bytes of source from at, cut to what the source holds.
Source source_part(const Source &source, int64_t at, int64_t length);

// The bytes of an open file, of size bytes (-1: not known).  file must
// stay open, at the same address, while the source is used.
Source file_source(const FileHandle *file, int64_t size);

// size bytes in memory, which must stay in place while the source is used.
Source memory_source(const unsigned char *bytes, size_t size);

// A run of bytes of a source.
struct ByteRange {
	int64_t at;
	int64_t length;
	bool operator==(const ByteRange &) const = default;
};

// A run of bytes of a containing source.
struct Extent {
	int64_t at;
	int64_t length;
};

// A file made of runs of a containing source (an open file, or a part
// of one), in order.  A container that gives fewer bytes than a run
// holds (the tracks of a sector that cannot be read) cuts the file
// there: short_at is the lowest offset in the file where a read of it
// ended so, or -1.
struct Extents {
	Source container;
	std::vector<Extent> runs;
	mutable int64_t short_at = -1;
};

// The bytes of a file made of runs of another source; extents must stay
// in place while the source is used.
Source extents_source(const Extents *extents);
