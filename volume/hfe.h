/*
 * HFE track images, the floppy emulators' format: v1 ("HXCPICFE") and v3
 * ("HXCHFEV3"), holding a PC floppy as IBM MFM tracks.  The disk's
 * sectors are read as a floppy volume: its bytes are those of the plain
 * image, the sector of cylinder C, head H and number R at
 * ((C x heads + H) x sectors per track + R - 1) x 512.
 *
 * Opening searches every side once round for its marks, so that the
 * geometry is the one most cylinders agree on; decoding is lazy and goes
 * no further than reads ask: a sector's data is decoded and its CRC
 * checked when a read first asks for it, once; the sectors found are
 * kept.  A sector that no track holds with its ID and
 * its data whole (both CRCs fitting) reads as zeros through the volume
 * (hfe_source) and ends a read of a file's bytes where it begins
 * (hfe_file_source), so that a file holding it reads as one cut short
 * there; hfe_damage reports the bytes such sectors cover.
 *
 * The file is outside input: a track that the table places outside the
 * file, or over the blocks of a track before it, is missing; one cut
 * short is read as far as it goes, so all tracks together are no more
 * than the file's size.  A side is searched once round for its marks,
 * but not inside a sector's data, as a controller reads a track; its
 * blocks are read again only to decode a sector not decoded before (the
 * cells of one side are held at a time).  A sector is taken only where
 * its ID names the cylinder and head of the track it is on and a 512-byte
 * size, the first whole copy round the track where a number repeats, and
 * each copy's data is decoded at most once.  Memory grows with the
 * sectors found, never with what a header claims.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source.h"

// Whether the file's first bytes, head (n bytes), begin an HFE file.
bool hfe_probe(const unsigned char *head, size_t n);

// What is known of the tracks, as far as reads have asked.
struct HfeTracks;
struct HfeTracksFree {
	void operator()(HfeTracks *tracks) const;
};

struct HfeDisk {
	Source file;
	bool v3;
	int cylinders, heads;
	int sectors_per_track;
	int64_t size;  // the volume's bytes
	std::unique_ptr<HfeTracks, HfeTracksFree> tracks;
	// The sectors not found that reads of the volume (hfe_source) met,
	// each counted once, and how many of them were taken.
	bool sectors_outside = false;  // some beyond sectors_per_track
	mutable std::vector<bool> met;
	mutable uint64_t missing_met = 0, missing_taken = 0;
};

// What the reads so far have cost: the track sides searched for marks
// (each as far as it was), the sectors decoded, and the bytes of the
// file read.
struct HfeWork {
	size_t sides_searched = 0;
	size_t sectors_decoded = 0;
	int64_t bytes_read = 0;
};
HfeWork hfe_work(const HfeDisk &disk);

// Reads the header and the track table, and searches every track once
// round for the geometry: sectors per track are the highest sector number
// that most cylinders hold (an ID with a data mark after it); a sector
// beyond it is passed over (sectors_outside says so).  false when the
// file is no HFE file, or no cylinder holds a sector.
bool hfe_open(HfeDisk &disk, const Source &file);

// The volume's bytes: n at at, as far as its size.  A sector not found
// reads as zeros.
size_t hfe_read(const HfeDisk &disk, int64_t at, void *buffer, size_t n);

// The volume as a source; disk must stay in place while it is used.
Source hfe_source(const HfeDisk &disk);

// The sectors not found that reads of the volume met since the last call,
// each counted once in the disk's life.
uint64_t hfe_take_missing(const HfeDisk &disk);

// The volume as a source for a file's bytes: a read ends where a sector
// not found begins.
Source hfe_file_source(const HfeDisk &disk);

// The ranges of the length bytes from at that lie in sectors not found
// or damaged, joined where they touch; none when all are whole.
void hfe_damage(const HfeDisk &disk, int64_t at, int64_t length,
    std::vector<ByteRange> &damaged);
