/*
 * How libarchive is fed an archive's bytes: from memory, or from a byte
 * source (a file, the runs of a file inside a disk image) through the
 * chunks read last, in small hands.
 */
#pragma once

#include <archive.h>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/source.h"

// One read of the archive's file, and how many such reads are kept: a ZIP
// is read at its end (its directory) and where its members lie, by turns.
constexpr size_t chunk_length = 16384;
constexpr size_t chunks_kept = 4;
// What libarchive is handed at a time.  Its readers decompress all the
// compressed bytes they are given (ZIP's up to 256 KiB of output), so a
// small hand keeps the decompression of a member near what is asked.
constexpr size_t hand_length = 256;

// The chunks of the archive's bytes read last, so that a seek back into
// them, or a cursor opened again, costs no read.  One cursor reads at a
// time, and libarchive holds what a read gave only until its next read.
struct Chunk {
	std::unique_ptr<unsigned char[]> bytes;
	int64_t at = 0;
	size_t filled = 0;
	uint64_t used = 0;  // when it was last read, to let go of the oldest
};

// The archive's bytes: in memory, or read from source.
struct ArchiveBytes {
	Source source{};
	const unsigned char *bytes = nullptr;
	int64_t size = 0;
	Chunk kept[chunks_kept];
	uint64_t reads = 0;
	bool at_end = false;  // libarchive's last read asked past the end
};

// libarchive's view of the archive's bytes: a position in them.
struct ArchiveReader {
	ArchiveBytes *bytes;
	int64_t position = 0;
};

// Reads up to n bytes of the archive at offset at, past libarchive; fewer
// at its end.
size_t archive_bytes_read(const ArchiveBytes &bytes, int64_t at, void *buffer,
    size_t n);

// Has libarchive read handle's bytes through reader, which must stay in
// place while it does.
void archive_feed(struct archive *handle, ArchiveReader &reader);
