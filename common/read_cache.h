/*
 * A read cache: a source that keeps what was read of another one, so
 * that the reads of one file (its names, then the record of each entry
 * listed) ask the file for each byte once.  It reads only what its reader
 * asks for and it does not already keep, in one read, so the reads that
 * come short (at the end of the file, at a sector that cannot be read)
 * come short where they would without it.  It keeps a bounded amount in
 * one buffer, and starts it again when it is full.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/source.h"

// What a cache keeps at most; a read longer than this passes through.
constexpr size_t read_cache_limit = 64 * 1024;
// What it keeps in itself, before it takes memory: what the search reads
// of most keyboard files.
constexpr size_t read_cache_inline = 8 * 1024;

struct ReadCache {
	Source under;  // what it reads
	struct Kept {
		int64_t at;     // in the source
		size_t from;    // in the bytes kept
		size_t length;
		bool ended;  // the read came short here: nothing lies behind
	};
	mutable std::vector<Kept> kept;
	// The bytes kept: in first while they fit, and all of them in more
	// once they do not.
	mutable unsigned char first[read_cache_inline];
	mutable std::vector<unsigned char> more;
	mutable size_t stored = 0;
	mutable uint64_t bytes_read = 0;  // of under, for tests that bound it
};

// The bytes of cache->under through the cache, which must stay in place
// while the source is used.
Source cached_source(const ReadCache *cache);
