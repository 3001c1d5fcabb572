/*
 * The scan: the walk over the places the mask names, and the recognition
 * of keyboard files.
 *
 * A mask is a folder part and a file part.  The folder part's components
 * may hold "*" and "?", and "**" stands for any number of folders, none
 * included; a disk image stands wherever a folder can.  The walk begins
 * at the mask's text up to its first component with a wildcard, and goes
 * depth first: in each place its own files in byte order of their names,
 * then its folders in byte order.  A folder already on the way down is
 * not entered again, and the walk goes no deeper than max_depth.
 *
 * A file is a keyboard file by its extension, and then by its size (a
 * backing-sequence or song file too small to hold data is counted without
 * being opened) or by the magic "KORG" at its start.  Each recognised file
 * is counted and, while it is open, handed to the name-table loader.
 */
#include "files/scan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/output.h"
#include "common/state.h"
#include "files/keyboard_files.h"
#include "files/name_table.h"
#include "listing/links.h"
#include "platform/dir.h"
#include "platform/stream.h"
#include "volume/place.h"

// The path of the file being handled.  It stays in place while the file's
// names are searched and listed; the detail builders reopen the file by it.
static std::string path_buffer;

// What one read at the start of a file asks for: of a backing-sequence
// or song file a byte more than it holds before its data, so that the
// read shows whether it holds any, and all that the names and details
// need; of the other kinds the header, the name descriptor and, in most
// files, the whole name table.  Asking for no more than that keeps a
// search of many small files from copying what it never looks at.
constexpr size_t name_table_window = 2048;

static size_t
first_read(FileKind kind)
{
	if (kind == FileKind::BackingSequence)
		return bsq_size_limit + 1;
	if (kind == FileKind::Song)
		return song_size_limit + 1;
	return name_table_window;
}

constexpr int max_depth = 64;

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
// size is the listing's when that had it; otherwise the first read shows
// it, which spares a stat of every such file, and only a file that cannot
// be opened is asked for its size.
static int
search_file(Place &place, size_t i, int64_t size, FileKind kind,
    int pattern_count, const char *const *patterns)
{
	// The one rule: a file of this size holds no data.
	int64_t limit = size_limit(kind);
	auto holds_no_data = [limit](int64_t n) {
		return limit >= 0 && n >= 0 && n <= limit;
	};
	Stream stream;
	bool opened = !holds_no_data(size) &&
	    stream_open(stream, path_buffer.c_str(), first_read(kind));
	unsigned char header[header_probe_length];
	bool read = opened && stream_read(stream, header, sizeof header);
	if (opened)
		stream_share(stream);
	if (opened && size < 0)
		size = stream_size_seen(stream);
	else if (!opened && size < 0 && limit >= 0)
		size = place_file_size(place, i);
	int result = 0;
	if (holds_no_data(size)) {
		search_state.korg_files_found++;
	} else if (read &&
	    std::memcmp(header, korg_magic, magic_length) == 0) {
		search_state.korg_files_found++;
		result = load_name_table(header[format_byte_offset], kind,
		    path_buffer.c_str(), &stream, pattern_count, patterns);
	}
	if (opened)
		stream_close(stream);
	return result != 0 ? 1 : 0;
}

namespace {

struct Walk {
	std::vector<std::string> components;  // the folder part's, from the
	                                      // first with a wildcard on
	const char *file_part;
	int pattern_count;
	const char *const *patterns;
	std::vector<FolderId> way;  // of the places on the way down
	// The directories of images already walked, with the component they
	// were walked for: a damaged image may name one directory from many
	// places, and no directory is read twice for the same part of the
	// mask.
	std::set<std::tuple<uint64_t, uint32_t, size_t>> image_directories;
	int found_any = 0;
};

bool
has_wildcard(const std::string &text)
{
	return text.find_first_of("*?") != std::string::npos;
}

// What a place at component j must list: its files at the end of the
// folder part, and where "**" may stand for no folder; its folders while
// components remain.
const char *
files_at(const Walk &walk, size_t j)
{
	size_t n = walk.components.size();
	bool files = j == n || (walk.components[j] == "**" && j + 1 == n);
	return files ? walk.file_part : nullptr;
}

bool
folders_at(const Walk &walk, size_t j)
{
	return j < walk.components.size();
}

// A folder as the messages name it: its path without the separator that
// ends it; the current folder is ".".
std::string
folder_text(const std::string &path)
{
	if (path.empty())
		return ".";
	if (path.size() > 1 && is_path_separator(path.back()))
		return path.substr(0, path.size() - 1);
	return path;
}

void
cannot_open(const std::string &path, int error)
{
	out_flush();
	std::fprintf(stderr, "nomsek: cannot open folder %s: %s\n",
	    folder_text(path).c_str(), std::strerror(error));
	search_state.trouble = true;
}

void
search_place(Walk &walk, Place &place)
{
	size_t count = place_file_count(place);
	for (size_t i = 0; i < count; i++) {
		PlaceFile file;
		if (!place_file(place, i, file))
			continue;
		FileKind kind = file_kind_of(file.name);
		if (kind == FileKind::None)
			continue;
		path_buffer = place.path;
		path_buffer += file.name;
		place_bind_file(place, i, path_buffer);
		if (search_file(place, i, file.size, kind, walk.pattern_count,
		    walk.patterns))
			walk.found_any = 1;
		stream_unbind();
	}
	links_place_done(place.path, folder_text(place.path));
}

bool
on_the_way(const Walk &walk, const FolderId &id)
{
	if (id.device == 0 && id.node == 0)
		return false;
	for (const FolderId &seen : walk.way)
		if (seen.device == id.device && seen.node == id.node)
			return true;
	return false;
}

// Whether the walk should go into the place for component j: not when it
// is already on the way down, nor, inside an image, when it was walked for
// that component before.
bool
worth_entering(Walk &walk, const Place &place, size_t j)
{
	if (place.in_image && !walk.image_directories.insert(
	    {place.image->serial, place.cluster, j}).second)
		return false;
	return !on_the_way(walk, place.id);
}

void walk_place(Walk &walk, Place &place, size_t j);

// Goes into entry i of the place's folders, to go on at component j.
void
enter(Walk &walk, Place &place, size_t i, size_t j)
{
	if (walk.way.size() > max_depth)
		return;
	std::string path = place.path + place_folder_name(place, i) +
	    path_separator;
	Place child;
	int error = 0;
	switch (place_enter(place, i, child, path, files_at(walk, j),
	    folders_at(walk, j), error)) {
	case Entered::Yes:
		if (worth_entering(walk, child, j))
			walk_place(walk, child, j);
		place_close(child);
		break;
	case Entered::Unreadable:
		cannot_open(path, error);
		break;
	case Entered::No:
		break;
	}
}

// Walks the place for components j on.
void
walk_place(Walk &walk, Place &place, size_t j)
{
	if (j == walk.components.size()) {
		search_place(walk, place);
		return;
	}
	walk.way.push_back(place.id);
	const std::string &c = walk.components[j];
	size_t count = place_folder_count(place);
	if (c == "**") {
		walk_place(walk, place, j + 1);
		for (size_t i = 0; i < count; i++)
			enter(walk, place, i, j);
	} else if (has_wildcard(c)) {
		for (size_t i = 0; i < count; i++)
			if (mask_fits(place_folder_name(place, i), c.c_str()))
				enter(walk, place, i, j + 1);
	} else {
		// A plain name after a wildcard: looked up, and named as
		// found.  Where a place has no folder of that name, the mask
		// just does not fit there; one that cannot be read is said.
		Place child;
		int error = 0;
		if (place_enter_name(place, c, child, nullptr, files_at(walk,
		    j + 1), folders_at(walk, j + 1), error) == Entered::Yes) {
			if (worth_entering(walk, child, j + 1))
				walk_place(walk, child, j + 1);
			place_close(child);
		} else if (error != ENOENT && error != ENOTDIR) {
			cannot_open(place.path + c + path_separator, error);
		}
	}
	walk.way.pop_back();
}

// Opens the place where the walk begins: the folder base, or a folder
// inside a disk image that one of its components names.
bool
open_base(Walk &walk, const std::string &base, Place &place)
{
	const char *files = files_at(walk, 0);
	bool folders = folders_at(walk, 0);
	int error = 0;
	if (place_open(place, base, files, folders, error))
		return true;
	// When some component is a file, the first that is must be an image,
	// and the components behind it are looked up inside it.
	size_t end = 0;
	for (;;) {
		while (end < base.size() && is_path_separator(base[end]))
			end++;
		size_t start = end;
		while (end < base.size() && !is_path_separator(base[end]))
			end++;
		if (start == end) {
			cannot_open(base, error);
			return false;
		}
		FolderEntryType type = path_type(base.substr(0, end));
		if (type == FolderEntryType::None) {
			cannot_open(base, error);
			return false;
		}
		if (type == FolderEntryType::File)
			break;
	}
	std::string image_path = base.substr(0, end);
	std::string text = base.substr(0, end + 1 <= base.size() ? end + 1 : end);
	bool last = end + 1 >= base.size();
	Entered entered = place_open_image(place, image_path,
	    last ? base : text, last ? files : nullptr, error);
	if (entered != Entered::Yes) {
		cannot_open(last ? base : text,
		    entered == Entered::No ? ENOTDIR : error);
		return false;
	}
	// The rest of the base, one name at a time.
	while (end < base.size()) {
		while (end < base.size() && is_path_separator(base[end]))
			end++;
		size_t start = end;
		while (end < base.size() && !is_path_separator(base[end]))
			end++;
		if (start == end)
			break;
		bool final = end + 1 >= base.size();
		std::string path = final ? base : base.substr(0, end + 1);
		Place child;
		if (place_enter_name(place, base.substr(start, end - start), child,
		    &path, final ? files : nullptr, final ? folders : true,
		    error) != Entered::Yes) {
			cannot_open(path, error);
			place_close(place);
			return false;
		}
		place_close(place);
		place = std::move(child);
	}
	return true;
}

// Whether the mask, with no wildcard in it, names a folder or an image:
// then it stands for every file in it.
bool
names_a_place(const std::string &mask)
{
	if (mask.empty() || has_wildcard(mask) ||
	    is_path_separator(mask.back()))
		return false;
	switch (path_type(mask)) {
	case FolderEntryType::Folder:
		return true;
	case FolderEntryType::File: {
		Place place;
		int error;
		bool image = place_open_image(place, mask, mask, nullptr,
		    error) == Entered::Yes;
		place_close(place);
		return image;
	}
	default:
		return false;
	}
}

}  // namespace

int
scan_files(const char *mask, int pattern_count, const char *const *patterns)
{
	std::string text = mask;
	if (names_a_place(text))
		text += path_separator;
	size_t prefix = dir_prefix_length(text.c_str());
	Walk walk;
	walk.file_part = text.c_str() + prefix;
	walk.pattern_count = pattern_count;
	walk.patterns = patterns;
	// The base: the folder part up to its first component with a
	// wildcard; the components from there on are walked.
	size_t base = prefix;
	for (size_t at = 0; at < prefix;) {
		size_t end = at;
		while (end < prefix && !is_path_separator(text[end]))
			end++;
		std::string component = text.substr(at, end - at);
		if (!walk.components.empty() || has_wildcard(component)) {
			if (walk.components.empty())
				base = at;
			if (!component.empty())
				walk.components.push_back(component);
		}
		at = end + 1;
	}
	Place place;
	if (open_base(walk, text.substr(0, base), place)) {
		walk_place(walk, place, 0);
		place_close(place);
	}
	return walk.found_any;
}
