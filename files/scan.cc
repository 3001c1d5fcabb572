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

// What one read at the start of a file asks for: the header, the name
// descriptor and, in most files, the whole name table; and everything a
// backing-sequence or song file holds before its data, so that a file too
// small to hold data shows its size in that read.
constexpr size_t scan_window = 4096;
static_assert(scan_window > bsq_size_limit && scan_window > song_size_limit);

// The size up to which a file of this kind holds no data, or -1.
static int64_t
size_limit(FileKind kind)
{
	if (kind == FileKind::BackingSequence)
		return bsq_size_limit;
	if (kind == FileKind::Song)
		return song_size_limit;
	return -1;
}

// Opens one candidate file, tests its magic and searches it.
//
// A backing-sequence or song file too small to hold data is counted
// without its magic being looked at, even when it cannot be read.  Its
// size comes from the directory listing when that had it; otherwise the
// first read shows it, which spares a stat of every such file.
static int
search_file(DirSearch &search, FoundFile &found, FileKind kind,
    int pattern_count, const char *const *patterns)
{
	int64_t limit = size_limit(kind);
	if (limit >= 0 && found.size >= 0 && found.size <= limit) {
		search_state.korg_files_found++;
		return 0;
	}
	Stream stream;
	if (!stream_open(stream, path_buffer.c_str(), scan_window)) {
		int64_t size = limit >= 0 ? dir_file_size(search, found) : -1;
		if (size >= 0 && size <= limit)
			search_state.korg_files_found++;
		return 0;
	}
	int result = 0;
	unsigned char header[header_probe_length];
	bool read = stream_read(stream, header, sizeof header);
	int64_t size = stream_size_seen(stream);
	if (limit >= 0 && size >= 0 && size <= limit) {
		search_state.korg_files_found++;
	} else if (read &&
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
		path_buffer.resize(prefix);
		path_buffer += found.name;
		if (search_file(search, found, kind, pattern_count, patterns))
			found_any = 1;
	}
	dir_close(search);
	return found_any;
}
