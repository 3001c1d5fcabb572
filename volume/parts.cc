/*
 * The parts of banked sticks and partition tables, as folders.
 */
#include "volume/parts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "volume/kinds.h"

// Presents a table of byte ranges as a volume that lists no files, just one folder per part. A
// table is built by table_new, then table_add for each part, and the later calls find a part by
// its index in that vector. Entering a part opens its range as a FAT volume whose outer pointer
// shares ownership of the table, so the table outlives the volumes opened from it. Entering by
// name goes through place_enter_found, which comes back to table_enter.
TableVolume::~TableVolume() = default;

namespace {

// The cast is unchecked, so the place must hold a TableVolume.
const TableVolume &
table_of(const Place &place)
{
	return static_cast<const TableVolume &>(*place.volume);
}

bool
same_ignoring_case(const char *a, const char *b)
{
	for (;; a++, b++) {
		// The terminator is compared too, so p1 does not match p10: the end of one meets the 0 of
		// the other.
		if (ascii_upper(static_cast<unsigned char>(*a)) !=
		    ascii_upper(static_cast<unsigned char>(*b)))
			return false;
		if (*a == '\0')
			return true;
	}
}

}  // namespace

std::shared_ptr<TableVolume>
table_new(const Kind &kind, const Source &bytes)
{
	auto table = std::make_shared<TableVolume>();
	table->kind = &kind;
	table->bytes = bytes;
	return table;
}

void
table_add(TableVolume &table, const char *name, int64_t at, int64_t length)
{
	TablePart part{};
	// A name longer than 23 characters is cut to fit with its terminator.
	std::snprintf(part.name, sizeof part.name, "%s", name);
	part.range = {at, length};
	table.parts.push_back(part);
}

bool
table_list(Place &place, const Opening &, PlaceTrouble &)
{
	// The top, with key 0, gets 1 beside the volume's address; parts are numbered from 2, so the
	// two never clash.
	place.id = {reinterpret_cast<uintptr_t>(place.volume.get()),
	    place.key + 1};
	return true;
}

void
table_close(Place &)
{
}

size_t
table_file_count(const Place &)
{
	return 0;
}

const char *
table_file_name(const Place &, size_t)
{
	return "";
}

bool
table_file(Place &, size_t, PlaceFile &)
{
	return false;
}

int64_t
table_file_size(Place &, size_t)
{
	return -1;
}

Entered
table_open_file(Place &, const std::string &, Place &, const Opening &,
    PlaceTrouble &, int64_t)
{
	return Entered::No;
}

size_t
table_folder_count(const Place &place)
{
	return table_of(place).parts.size();
}

const char *
table_folder_name(const Place &place, size_t i)
{
	return table_of(place).parts[i].name;
}

// A part's names have no letters beyond ASCII: it is named ignoring
// ASCII case, as a PC names a folder.
bool
table_folder_named(const Place &place, size_t i, const char *name)
{
	return same_ignoring_case(table_of(place).parts[i].name, name);
}

// A part is known as a folder whose "cluster" is its number from 1.
FolderId
table_folder_id(const Place &place, size_t i)
{
	// Part 0 gets 2 and part 1 gets 3.
	return {reinterpret_cast<uintptr_t>(place.volume.get()),
	    uint64_t{i + 1} + 1};
}

// Opens part i as a FAT volume.
Entered
table_enter(Place &place, size_t i, Place &child, const Opening &opening,
    PlaceTrouble &trouble)
{
	const TableVolume &table = table_of(place);
	const ByteRange &range = table.parts[i].range;
	Source bytes = source_part(table.bytes, range.at, range.length);
	std::shared_ptr<Volume> volume = fat_kind.open_bytes(bytes, {},
	    &trouble.why, nullptr);
	if (volume == nullptr)
		return Entered::BadImage;
	volume->outer = place.volume;
	volume->serial = next_volume_serial();
	// Copied without adding one: a part counts as lying in the same image as its table, so it uses
	// up no nesting depth.
	volume->images = table.images;
	volume->archives = table.archives;
	place_list(child, fat_kind, volume, 0, opening, trouble);
	return Entered::Yes;
}

Entered
table_enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, const Opening &opening,
    PlaceTrouble &trouble)
{
	// Stays -1 when nothing matches, which place_enter_found turns into an error; of equal names
	// the first wins.
	long found = -1;
	for (size_t i = 0; i < table_folder_count(place) && found < 0; i++)
		if (table_folder_named(place, i, name.c_str()))
			found = static_cast<long>(i);
	return place_enter_found(place, found, name, child, child_path,
	    opening, trouble);
}

int
table_lookup_error(const Place &place, const std::string &name)
{
	for (size_t i = 0; i < table_folder_count(place); i++)
		if (table_folder_named(place, i, name.c_str()))
			return 0;
	return ENOENT;
}
