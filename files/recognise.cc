/*
 * Recognising keyboard files: a file is one by its extension, and then
 * by its size (a backing-sequence or song file too small to hold data is
 * counted without being opened) or by the magic "KORG" at its start.
 * Each recognised file is counted and, while it is open, handed to the
 * name-table loader; the records of the entries listed are read through
 * the same open file.
 */
#include "files/recognise.h"

#include <cerrno>
#include <cstring>

#include "common/read_cache.h"
#include "files/name_table.h"
#include "files/walk_messages.h"
#include "platform/dir.h"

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
recognise_file(Place *place, size_t i, FileRef file, int64_t size,
    int64_t cut_length, FileKind kind, WalkReport &report,
    int pattern_count, const char *const *patterns, uint64_t *bytes_read)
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
	bool of_folder = file.source == nullptr;
	if (!opened && errno != 0 && of_folder)
		cannot_open_file(report, file.path, errno);
	// Every read of the file, for its names and for the records of its
	// entries, goes through the one open stream's source and a cache, so
	// it is opened once and each byte asked of it once.
	ReadCache cache;
	Source cached;
	if (opened) {
		cache.under = stream.source;
		cached = cached_source(&cache);
		stream.source = cached;
		file.source = &cached;
		file.first = &stream;
	}
	unsigned char header[header_probe_length];
	errno = 0;
	bool read = opened && stream_read(stream, header, sizeof header);
	if (opened && !read && errno != 0 && of_folder)
		cannot_open_file(report, file.path, errno);
	if (opened && size < 0)
		size = stream_size_seen(stream);
	else if (!opened && size < 0 && limit >= 0)
		size = place != nullptr ? place_file_size(*place, i) :
		    path_file_size(file.path);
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
	if (bytes_read != nullptr)
		*bytes_read += cache.bytes_read;
	return result != 0 ? 1 : 0;
}

