/*
 * HFE track images, the floppy emulators' format: v1 ("HXCPICFE") and v3
 * ("HXCHFEV3"), holding a PC floppy as IBM MFM tracks.  The disk's
 * sectors are read as a floppy volume: its bytes are those of the plain
 * image, the sector of cylinder C, head H and number R at
 * ((C x heads + H) x sectors per track + R - 1) x 512.
 *
 * Decoding is lazy: a read decodes only the tracks it touches, once, and
 * keeps the sectors found.  A sector that no track holds with its ID and
 * its data whole (both CRCs fitting) reads as zeros and is reported by
 * hfe_damage for the bytes it covers, so a caller can say which file is
 * damaged.
 *
 * The file is outside input: a track that the table places outside the
 * file, or over the blocks of a track before it, is missing; one cut
 * short is read as far as it goes, so all tracks together cost no more
 * than the file's size; a track is
 * searched once round for its marks; a sector is taken only where its ID
 * names the cylinder and head of the track it is on and a 512-byte size,
 * the first whole copy where a number repeats.  Memory grows with the
 * sectors found, never with what a header claims.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "volume/source.h"

// Whether the file's first bytes, head (n bytes), begin an HFE file.
bool hfe_probe(const unsigned char *head, size_t n);

struct HfeTrack {
	bool decoded = false;
	std::vector<int32_t> slot;         // per sector number - 1: index, or -1
	std::vector<unsigned char> bytes;  // the sectors found, 512 each
};

struct HfeDisk {
	Source file;
	bool v3;
	int cylinders, heads;
	int sectors_per_track;
	int64_t size;  // the volume's bytes
	std::vector<ByteRange> places;  // per cylinder: where its track lies
	// Tracks decoded so far, per cylinder x heads + head.
	mutable std::vector<HfeTrack> tracks;
	mutable std::vector<uint8_t> cells;  // a side's cells, packed, while decoding
};

// Reads the header and the track table, and cylinder 0 for the geometry:
// sectors per track are the highest sector number found there.  false
// when the file is no HFE file, or no sector of cylinder 0 can be read.
bool hfe_open(HfeDisk &disk, const Source &file);

// The volume's bytes: n at at, as far as its size.  A sector not found
// reads as zeros.
size_t hfe_read(const HfeDisk &disk, int64_t at, void *buffer, size_t n);

// The volume as a source; disk must stay in place while it is used.
Source hfe_source(const HfeDisk &disk);

// The ranges of the length bytes from at that lie in sectors not found
// or damaged, joined where they touch; none when all are whole.
void hfe_damage(const HfeDisk &disk, int64_t at, int64_t length,
    std::vector<ByteRange> &damaged);
