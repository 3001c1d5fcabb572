/*
 * HFE track images, the floppy emulators' format: v1 ("HXCPICFE") and v3
 * ("HXCHFEV3"), holding a PC floppy as IBM MFM tracks.  The disk's
 * sectors are read as a floppy volume: its bytes are those of the plain
 * image, the sector of cylinder C, head H and number R at
 * ((C x heads + H) x sectors per track + R - 1) x 512.
 *
 * Decoding is lazy: a track side is read and searched for its marks
 * when a read first touches it, and a sector's data is decoded and its
 * CRC checked when a read first asks for it, once; the sectors found are
 * kept.  A sector that no track holds with its ID and its data whole
 * (both CRCs fitting) reads as zeros through the volume (hfe_source) and
 * ends a read of a file's bytes where it begins (hfe_file_source), so
 * that a file holding it reads as one cut short there; hfe_damage reports
 * the bytes such sectors cover.
 *
 * The file is outside input: a track that the table places outside the
 * file, or over the blocks of a track before it, is missing; one cut
 * short is read as far as it goes, so all tracks together are no more
 * than the file's size; a track is searched once round for its marks,
 * and its blocks are read again only to decode a sector not decoded
 * before (the cells of one side are held at a time); a
 * sector is taken only where its ID names the cylinder and head of the
 * track it is on and a 512-byte size, the first whole copy round the
 * track where a number repeats, and each copy's data is decoded at most
 * once.  Memory grows with the sectors found, never with what a header
 * claims.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "volume/source.h"

// Whether the file's first bytes, head (n bytes), begin an HFE file.
bool hfe_probe(const unsigned char *head, size_t n);

// A sector's copy on a side: its number and the first cell of its data
// mark.
struct HfeCopy {
	uint8_t number;
	uint32_t data_at;
};

struct HfeSide {
	bool scanned = false;         // its marks found
	std::vector<HfeCopy> copies;  // those whose ID fits, in track order
	// Per sector number - 1: where its bytes lie in bytes, or
	// hfe_not_found, or hfe_not_decoded while no read has asked for it.
	std::vector<int32_t> slot;
	std::vector<unsigned char> bytes;  // the sectors decoded, 512 each
};

constexpr int32_t hfe_not_found = -1, hfe_not_decoded = -2;

struct HfeDisk {
	Source file;
	bool v3;
	int cylinders, heads;
	int sectors_per_track;
	int64_t size;  // the volume's bytes
	std::vector<ByteRange> places;  // per cylinder: where its track lies
	// What is known of each side, per cylinder x heads + head.
	mutable std::vector<HfeSide> sides;
	// The cells of one side (cells_of, or -1), and the blocks of one
	// cylinder's track (blocks_of, or -1), as last read.
	mutable int cells_of = -1, blocks_of = -1;
	mutable size_t turn = 0;  // that side's cells in one turn
	mutable std::vector<uint8_t> cells, blocks, stream;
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

// The volume as a source for a file's bytes: a read ends where a sector
// not found begins.
Source hfe_file_source(const HfeDisk &disk);

// The ranges of the length bytes from at that lie in sectors not found
// or damaged, joined where they touch; none when all are whole.
void hfe_damage(const HfeDisk &disk, int64_t at, int64_t length,
    std::vector<ByteRange> &damaged);
