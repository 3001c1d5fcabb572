/*
 * The directory scan and the recognition of keyboard files.
 *
 * A file is a keyboard file by its extension, and then by its size (a
 * backing-sequence or song file too small to hold data is counted without
 * being opened) or by the magic "KORG" at its start.  Each recognised file
 * is counted and, while it is open, handed to the name-table loader.
 */
#include "files/scan.h"

#include <cstring>
#include <string>

#include "common/state.h"
#include "files/keyboard_files.h"
#include "files/name_table.h"
#include "platform/dir.h"
#include "platform/stream.h"

// The path of the file being handled.  It stays in place while the file's
// names are searched and listed; the detail builders reopen the file by it.
static std::string path_buffer;

// Size test of the fixed-layout kinds: 1 when the file is counted and
// passed over unopened, -1 when its size cannot be had, 0 otherwise.
static int
counted_by_size(DirSearch &search, FoundFile &found, FileKind kind)
{
	int64_t limit;
	if (kind == FileKind::BackingSequence)
		limit = bsq_size_limit;
	else if (kind == FileKind::Song)
		limit = song_size_limit;
	else
		return 0;
	int64_t size = dir_file_size(search, found);
	if (size < 0)
		return -1;
	return size <= limit ? 1 : 0;
}

// Opens one candidate file, tests its magic and searches it.
static int
search_file(FileKind kind, int pattern_count, const char *const *patterns)
{
	Stream stream;
	if (!stream_open(stream, path_buffer.c_str()))
		return 0;
	int result = 0;
	unsigned char header[header_probe_length];
	if (stream_read(stream, header, sizeof header) &&
	    std::memcmp(header, korg_magic, magic_length) == 0) {
		search_state.korg_files_found++;
		result = load_name_table(header[format_byte_offset], kind,
		    path_buffer.c_str(), &stream, pattern_count, patterns);
	}
	stream_close(stream);
	return result != 0 ? 1 : 0;
}

int
scan_files(const char *mask, int pattern_count, const char *const *patterns)
{
	path_buffer.assign(mask);
	size_t prefix = dir_prefix_length(mask);
	int found_any = 0;
	DirSearch search{};
	FoundFile found;
	for (bool more = dir_find_first(search, mask, found); more;
	    more = dir_find_next(search, found)) {
		FileKind kind = file_kind_of(found.name);
		if (kind == FileKind::None)
			continue;
		int by_size = counted_by_size(search, found, kind);
		if (by_size != 0) {
			if (by_size > 0)
				search_state.korg_files_found++;
			continue;
		}
		path_buffer.resize(prefix);
		path_buffer += found.name;
		if (search_file(kind, pattern_count, patterns))
			found_any = 1;
	}
	dir_close(search);
	return found_any;
}
