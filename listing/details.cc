/*
 * The detail builders.
 *
 * Every read is all or nothing: what depends on a read that comes up
 * short, or on a seek to an offset that cannot be, is left out of the
 * text.  A text never outgrows its buffer: the longest the rules can build
 * is 73 characters.
 */
#include "listing/details.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/keyboard_files.h"
#include "listing/labels.h"
#include "platform/stream.h"

static const char empty_mark[] = "empty";

// What each builder's first read asks for.  Backing-sequence and song
// files have all they need in their first 4 KiB; a style's header and
// directory usually lie in the first 1 KiB, its block is read on its own;
// an arrangement's header and record are two small reads.
constexpr size_t arrangement_window = 512;
constexpr size_t style_window = 1024;
constexpr size_t fixed_layout_window = 4096;
static_assert(fixed_layout_window >= bsq_table_offset + bsq_table_length);
static_assert(fixed_layout_window >= song_table_offset + song_table_length);

// Appends text, cut short rather than overrun the buffer.
static void
append(EntryDetail &detail, const char *text)
{
	size_t used = std::strlen(detail.text);
	size_t room = sizeof detail.text - 1 - used;
	size_t n = std::strlen(text);
	if (n > room)
		n = room;
	std::memcpy(detail.text + used, text, n);
	detail.text[used + n] = '\0';
}

// A label the uses list names: bank D programs and the drum kits from Dr7.
static bool
listed_label(const char *label)
{
	return label[0] == 'D' && (label[1] != 'r' || label[2] >= '7');
}

// Adds a label to the uses list unless the text already holds it.
static void
add_use(EntryDetail &detail, const char *label)
{
	if (!listed_label(label) || std::strstr(detail.text, label) != nullptr)
		return;
	append(detail, detail.text[0] == '\0' ? "uses " : ",");
	append(detail, label);
}

static int16_t
signed_word(const unsigned char *p)
{
	return static_cast<int16_t>(get_word(p));
}

// Whether table entry index is empty: its word equals the next one.
static bool
table_entry_empty(const unsigned char *table, int index)
{
	return get_word(table + table_slot_length * index) ==
	    get_word(table + table_slot_length * (index + 1));
}

static bool
read_at(Stream &stream, int64_t offset, void *buffer, size_t length)
{
	return stream_seek(stream, offset) &&
	    stream_read(stream, buffer, length);
}

void
arrangement_detail(const char *path, int index, EntryDetail &detail)
{
	detail.text[0] = '\0';
	Stream stream;
	if (!stream_open(stream, path, arrangement_window))
		return;
	unsigned char header[arrangement_header_length];
	unsigned char record[arrangement_record_length];
	if (stream_read(stream, header, sizeof header) &&
	    read_at(stream, get_offset(header + arrangement_records_field) +
	    static_cast<int64_t>(arrangement_record_length) * index,
	    record, sizeof record)) {
		const char *style = style_label(
		    signed_word(record + arrangement_style_field));
		if (style[0] != 'P') {
			append(detail, "uses ");
			append(detail, style);
		}
		for (size_t field : arrangement_program_fields)
			add_use(detail,
			    program_label(signed_word(record + field)));
	}
	stream_close(stream);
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

void
style_detail(const char *path, int index, EntryDetail &detail)
{
	detail.text[0] = '\0';
	Stream stream;
	if (!stream_open(stream, path, style_window))
		return;
	static unsigned char block[style_block_length];
	int64_t start = style_block_start(stream, index);
	if (start >= 0 && read_at(stream, start, block, sizeof block)) {
		for (size_t field : style_program_fields)
			add_use(detail,
			    program_label(signed_word(block + field)));
		if (get_word(block + style_empty_field) ==
		    get_word(block + style_empty_mark_field))
			append(detail, empty_mark);
	}
	stream_close(stream);
}

// A backing-sequence or song file is read where the entry needs it: its
// record, then its table.  A file too short for the record gives no uses,
// and one too short for the table is not marked empty; each read's
// success depends only on the file's size, so this is what reading the
// file through from its start would give.
void
backing_sequence_detail(const char *path, int index, EntryDetail &detail)
{
	detail.text[0] = '\0';
	Stream stream;
	if (!stream_open(stream, path, fixed_layout_window))
		return;
	unsigned char record[bsq_record_length];
	bool ok = read_at(stream, bsq_records_offset +
	    static_cast<int64_t>(bsq_record_length) * index, record,
	    sizeof record);
	if (ok) {
		unsigned w = get_word(record + bsq_arrangement_field);
		std::snprintf(detail.text, sizeof detail.text,
		    "uses A%u%u, %s", (w >> 3) + 1, (w & 7) + 1,
		    style_label(signed_word(record + bsq_style_field)));
	}
	// The table lies behind all ten records: a record past them means a
	// file that the table read cannot mark empty.
	unsigned char table[bsq_table_length];
	if (ok && index >= 0 && index < fixed_entries &&
	    read_at(stream, bsq_table_offset, table, sizeof table) &&
	    table_entry_empty(table, index))
		std::snprintf(detail.text, sizeof detail.text, "%s",
		    empty_mark);
	stream_close(stream);
}

void
song_detail(const char *path, int index, EntryDetail &detail)
{
	detail.text[0] = '\0';
	Stream stream;
	if (!stream_open(stream, path, fixed_layout_window))
		return;
	unsigned char record[song_record_length];
	if (read_at(stream, song_records_offset +
	    static_cast<int64_t>(song_record_length) * index, record,
	    sizeof record)) {
		for (int t = 0; t < song_tracks; t++) {
			const unsigned char *track = record +
			    song_track_field + song_track_length * t;
			add_use(detail, track_program_label(
			    track[track_program_byte],
			    track[track_flags_byte]));
		}
	}
	unsigned char table[song_table_length];
	if (index >= 0 && index < fixed_entries &&
	    read_at(stream, song_table_offset, table, sizeof table) &&
	    table_entry_empty(table, index))
		append(detail, empty_mark);
	stream_close(stream);
}
