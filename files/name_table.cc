/*
 * Name-table loading.
 *
 * Program sets, styles and arrangements find their table through a name
 * descriptor; backing-sequence and song files hold ten names at fixed
 * places in their records, which are packed into a table here.  One
 * buffer serves every file a thread searches, so nothing is allocated
 * for a file without hits.
 */
#include "files/name_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "search/table_search.h"

// One a thread: files are searched on several at once.
static thread_local unsigned char name_buffer[name_table_limit];

static_assert(bsq_load_length <= sizeof name_buffer);
static_assert(song_load_length <= sizeof name_buffer);

// How far a damaged file's bytes go: as its caller found, or where a
// read of its runs ended early; -1 when neither.
static int64_t
cut_at(const FileRef &file, int64_t cut_length)
{
	if (cut_length >= 0 || file.runs == nullptr)
		return cut_length;
	return file.runs->short_at;
}

// Loads the table that the descriptor at descriptor_offset names; the
// table's length in bytes, or 0 when there is none to search.  Of a file
// cut short, the whole names that are there.
static long
load_described(Stream &stream, int64_t descriptor_offset,
    const FileRef &file, int64_t cut_length)
{
	unsigned char descriptor[name_descriptor_length];
	if (!stream_seek(stream, descriptor_offset) ||
	    !stream_read(stream, descriptor, sizeof descriptor))
		return 0;
	int64_t offset = get_offset(descriptor + descriptor_table_offset);
	int32_t length = static_cast<int32_t>(
	    get_long(descriptor + descriptor_table_length));
	if (!stream_seek(stream, offset))
		return 0;
	if (length <= 0 || length % name_width != 0 ||
	    length > name_table_limit)
		return 0;
	if (stream_read(stream, name_buffer, static_cast<size_t>(length)))
		return length;
	long got = 0;
	if (cut_at(file, cut_length) >= 0 && stream_seek(stream, offset))
		while (got < length && stream_read(stream, name_buffer + got,
		    name_width))
			got += name_width;
	return got;
}

// Moves name i from source offset first + stride * i to offset 10 * i as
// a zero-ended copy of at most 10 bytes, zero-filled behind.  A name that
// is already in place is left as read.  Destinations lie below their
// sources, so the names still to be moved are never disturbed.
static void
pack_names(size_t first, size_t stride)
{
	for (int i = 0; i < fixed_entries; i++) {
		size_t from = first + stride * i, to = name_width * i;
		if (from == to)
			continue;
		int n = 0;
		for (; n < name_width && name_buffer[from + n] != 0; n++)
			name_buffer[to + n] = name_buffer[from + n];
		for (; n < name_width; n++)
			name_buffer[to + n] = 0;
	}
}

// Reads the records of a fixed-layout file and packs their names; the
// table's length in bytes, or 0.  Of a file cut short to file_length
// bytes, the names of the records whose names are there.
static long
load_fixed(Stream &stream, int64_t records, size_t length, size_t name_field,
    size_t stride, const FileRef &file, int64_t cut_length)
{
	if (!stream_seek(stream, records))
		return 0;
	if (stream_read(stream, name_buffer, length)) {
		pack_names(name_field, stride);
		return fixed_entries * name_width;
	}
	int64_t file_length = cut_at(file, cut_length);
	if (file_length < 0 || file_length <= records)
		return 0;
	size_t there = static_cast<size_t>(std::min<int64_t>(
	    file_length - records, static_cast<int64_t>(length)));
	std::memset(name_buffer, 0, length);
	if (!stream_seek(stream, records) ||
	    !stream_read(stream, name_buffer, there))
		return 0;
	size_t whole = 0;
	while (whole < static_cast<size_t>(fixed_entries) && name_field + stride * whole +
	    name_width <= there)
		whole++;
	pack_names(name_field, stride);
	return static_cast<long>(whole * name_width);
}

int
load_name_table(int format_byte, FileKind kind, const FileRef &file,
    Stream *stream, int pattern_count, const char *const *patterns,
    EntrySink &sink, bool chosen, int64_t cut_length)
{
	if (stream == nullptr)
		return 0;
	long total;
	switch (kind) {
	case FileKind::ProgramSet:
		total = load_described(*stream, program_set_descriptor, file,
		    cut_length);
		break;
	case FileKind::Style:
	case FileKind::Arrangement:
		total = load_described(*stream, style_descriptor, file,
		    cut_length);
		break;
	case FileKind::BackingSequence:
		total = load_fixed(*stream, bsq_records_offset,
		    bsq_load_length, bsq_name_field, bsq_record_length, file,
		    cut_length);
		break;
	case FileKind::Song:
		total = load_fixed(*stream, song_records_offset,
		    song_load_length, song_name_field, song_record_length, file,
		    cut_length);
		break;
	default:
		return 0;
	}
	if (total == 0)
		return 0;
	// The hits point into the buffer, which stays as it is while the sink
	// takes them.  The list takes memory only for a file with hits.  (It
	// is no list of the thread's: a thread's objects with destructors are
	// not safe with the threads of mingw-w64.)
	std::vector<NameHit> hits;
	search_name_table(format_byte,
	    reinterpret_cast<const char *>(name_buffer), total, name_width,
	    pattern_count, patterns, hits);
	for (const NameHit &hit : hits)
		sink.entry(kind, file, hit, chosen);
	return hits.empty() ? 0 : 1;
}
