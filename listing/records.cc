/*
 * Reading an entry's record.
 *
 * Every read is all or nothing: what depends on a read that comes up
 * short, or on a seek to an offset that cannot be, is left out.  Only the
 * record itself is kept as far as the file holds it, for the calls, whose
 * words each stand on their own.  A style
 * or backing sequence is marked empty only when its record was read; a
 * song's mark comes from its file's table alone.
 */
#include "listing/records.h"

#include <cstdint>

#include "platform/stream.h"

// What each kind's first read asks for.  Backing-sequence and song files
// have all they need in their first 4 KiB; a style's header and directory
// usually lie in the first 1 KiB, its block is read on its own; an
// arrangement's header and record are two small reads.
constexpr size_t arrangement_window = 512;
constexpr size_t style_window = 1024;
constexpr size_t fixed_layout_window = 4096;
static_assert(fixed_layout_window >= bsq_table_offset + bsq_table_length);
static_assert(fixed_layout_window >= song_table_offset + song_table_length);

static bool
read_at(Stream &stream, int64_t offset, void *buffer, size_t length)
{
	return stream_seek(stream, offset) &&
	    stream_read(stream, buffer, length);
}

// Reads the entry's record at offset: whole when the file holds all of
// it, and held says how much of it the file holds.  A short read leaves
// what it got in the buffer.
static void
read_record(Stream &stream, int64_t offset, size_t length,
    EntryRecord &record)
{
	record.held = 0;
	if (!stream_seek(stream, offset))
		return;
	record.whole = stream_read(stream, record.bytes, length);
	int64_t got = stream_tell(stream) - offset;
	record.held = record.whole ? length : got > 0 &&
	    static_cast<uint64_t>(got) < length ? static_cast<size_t>(got) : 0;
}

// Whether table entry index is empty: its word equals the next one.
static bool
table_entry_empty(const unsigned char *table, int index)
{
	return get_word(table + table_slot_length * index) ==
	    get_word(table + table_slot_length * (index + 1));
}

// Whether the fixed-layout file's table, read in full, marks entry index
// empty.
static bool
marked_empty(Stream &stream, int64_t table_offset, size_t table_length,
    int index)
{
	unsigned char table[song_table_length];
	static_assert(bsq_table_length <= sizeof table);
	return index >= 0 && index < fixed_entries &&
	    table_length <= sizeof table &&
	    read_at(stream, table_offset, table, table_length) &&
	    table_entry_empty(table, index);
}

static void
read_arrangement(Stream &stream, int index, EntryRecord &record)
{
	unsigned char header[arrangement_header_length];
	if (stream_read(stream, header, sizeof header))
		read_record(stream, get_offset(header +
		    arrangement_records_field) +
		    static_cast<int64_t>(arrangement_record_length) * index,
		    arrangement_record_length, record);
}

// Where style index's block starts: the end of the directory plus the
// sizes of the blocks before it, as a 32-bit sum that wraps.  -1 when the
// header or a directory entry cannot be read.
static int64_t
style_block_start(Stream &stream, int index)
{
	unsigned char header[style_header_length];
	if (!stream_read(stream, header, sizeof header))
		return -1;
	int64_t directory = get_offset(header + style_directory_field);
	uint32_t start = get_long(header + style_directory_field) +
	    get_long(header + style_directory_length_field);
	for (int i = 0; i < index; i++) {
		unsigned char entry[style_directory_entry_length];
		if (!read_at(stream, directory +
		    static_cast<int64_t>(style_directory_entry_length) * i,
		    entry, sizeof entry))
			return -1;
		start += get_word(entry + style_entry_size_field);
	}
	return static_cast<int32_t>(start);
}

static void
read_style(Stream &stream, int index, EntryRecord &record)
{
	int64_t start = style_block_start(stream, index);
	if (start >= 0)
		read_record(stream, start, style_block_length, record);
	record.empty = record.whole &&
	    record_word(record, style_empty_field) ==
	    record_word(record, style_empty_mark_field);
}

// A backing-sequence or song file is read where the entry needs it: its
// record, then its table.  Each read's success depends only on the file's
// size, so this is what reading the file through from its start would
// give.  The table lies behind all ten records: a record past them means
// a file whose table cannot mark it empty.
static void
read_backing_sequence(Stream &stream, int index, EntryRecord &record)
{
	read_record(stream, bsq_records_offset +
	    static_cast<int64_t>(bsq_record_length) * index, bsq_record_length,
	    record);
	record.empty = record.whole &&
	    marked_empty(stream, bsq_table_offset, bsq_table_length, index);
}

static void
read_song(Stream &stream, int index, EntryRecord &record)
{
	read_record(stream, song_records_offset +
	    static_cast<int64_t>(song_record_length) * index,
	    song_record_length, record);
	record.empty = marked_empty(stream, song_table_offset, song_table_length,
	    index);
}

void
read_entry_record(FileKind kind, const FileRef &file, int index,
    EntryRecord &record)
{
	record.kind = kind;
	record.whole = false;
	record.held = 0;
	record.empty = false;
	size_t window = kind == FileKind::Arrangement ? arrangement_window :
	    kind == FileKind::Style ? style_window : fixed_layout_window;
	bool has_records = kind == FileKind::Style ||
	    kind == FileKind::Arrangement ||
	    kind == FileKind::BackingSequence || kind == FileKind::Song;
	Stream stream;
	if (!has_records || !stream_open(stream, file, window))
		return;
	switch (kind) {
	case FileKind::Arrangement:
		read_arrangement(stream, index, record);
		break;
	case FileKind::Style:
		read_style(stream, index, record);
		break;
	case FileKind::BackingSequence:
		read_backing_sequence(stream, index, record);
		break;
	default:
		read_song(stream, index, record);
		break;
	}
	stream_close(stream);
}

void
read_entry_record(FileKind kind, const char *path, int index,
    EntryRecord &record)
{
	read_entry_record(kind, FileRef{path}, index, record);
}
