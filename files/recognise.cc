/*
 * Recognising keyboard files: a file is one by its extension, and then
 * by its size (a backing-sequence or song file too small to hold data is
 * counted without being opened) or by the magic "KORG" at its start.
 * Each recognised file is counted and, while it is open, handed to the
 * name-table loader.
 */
#include "files/recognise.h"

#include <cerrno>
#include <cstring>

#include "files/name_table.h"
#include "files/walk_messages.h"

namespace {

// What one read at the start of a file asks for: of a backing-sequence
// or song file a byte more than it holds before its data, so that the
// read shows whether it holds any, and all that the names and details
// need; of the other kinds the header, the name descriptor and, in most
// files, the whole name table.  Asking for no more than that keeps a
// search of many small files from copying what it never looks at.
constexpr size_t name_table_window = 2048;

size_t
first_read(FileKind kind)
{
	if (kind == FileKind::BackingSequence)
		return bsq_size_limit + 1;
	if (kind == FileKind::Song)
		return song_size_limit + 1;
	return name_table_window;
}

// The size up to which a file of this kind holds no data, or -1.
int64_t
size_limit(FileKind kind)
{
	if (kind == FileKind::BackingSequence)
		return bsq_size_limit;
	if (kind == FileKind::Song)
		return song_size_limit;
	return -1;
}

}  // namespace

int
recognise_file(Place &place, size_t i, FileRef file, int64_t size,
    int64_t cut_length, FileKind kind, WalkReport &report,
    int pattern_count, const char *const *patterns)
{
	// The one rule: a file of this size holds no data.
	int64_t limit = size_limit(kind);
	auto holds_no_data = [limit](int64_t n) {
		return limit >= 0 && n >= 0 && n <= limit;
	};
	Stream stream;
	errno = 0;
	bool opened = !holds_no_data(size) &&
	    stream_open(stream, file, first_read(kind));
	// A file of a folder that cannot be opened, or whose first read
	// fails, for a reason the system gives, is named: a file that is
	// merely short, or no regular file after all, says nothing.
	if (!opened && errno != 0 && file.source == nullptr)
		cannot_open_file(report, file.path, errno);
	unsigned char header[header_probe_length];
	errno = 0;
	bool read = opened && stream_read(stream, header, sizeof header);
	if (opened && !read && errno != 0 && file.source == nullptr)
		cannot_open_file(report, file.path, errno);
	if (opened)
		file.first = &stream;
	if (opened && size < 0)
		size = stream_size_seen(stream);
	else if (!opened && size < 0 && limit >= 0)
		size = place_file_size(place, i);
	int result = 0;
	if (holds_no_data(size)) {
		report.counts.keyboard_files++;
	} else if (read &&
	    std::memcmp(header, korg_magic, magic_length) == 0) {
		report.counts.keyboard_files++;
		result = load_name_table(header[format_byte_offset], kind,
		    file, &stream, pattern_count, patterns, report.sink,
		    cut_length);
	}
	if (opened)
		stream_close(stream);
	return result != 0 ? 1 : 0;
}

