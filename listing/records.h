/*
 * Entry records: the bytes of one entry that both its detail text and its
 * calls are read from, and whether its file marks it empty.  One read of
 * the file serves both.
 */
#pragma once

#include "files/keyboard_files.h"
#include "platform/stream.h"

struct EntryRecord {
	FileKind kind;
	bool whole;  // the entry's record (a style's block) was read in full
	// How many of the record's first bytes the file holds: all of them
	// when whole, fewer where the file ends inside the record, 0 where
	// it ends before it or its place cannot be read.
	size_t held;
	bool empty;  // its file marks it empty
	// The record as read: a style's first 1168 bytes, an arrangement's,
	// a backing sequence's or a song's whole record.
	unsigned char bytes[style_block_length];
};

static_assert(arrangement_record_length <= style_block_length);
static_assert(bsq_record_length <= style_block_length);
static_assert(song_record_length <= style_block_length);

// Reads entry index of the file (or the file of a folder at path), of a kind with records (style,
// arrangement, backing sequence, song).  A file that cannot be opened,
// and any other kind, give a record that is neither whole nor empty.
void read_entry_record(FileKind kind, const FileRef &file, int index,
    EntryRecord &record);
void read_entry_record(FileKind kind, const char *path, int index,
    EntryRecord &record);

inline uint16_t
record_word(const EntryRecord &record, size_t offset)
{
	return get_word(record.bytes + offset);
}
