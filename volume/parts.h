/*
 * What banked sticks and partition tables share as kinds: a volume whose
 * folders are its parts, each a FAT volume, named by the three digits
 * the emulator shows (banks) or p1, p2, ... by the numbers Linux gives
 * them, in table order (partitions).
 * A part without a FAT volume is passed over.  banked.cc and
 * partitions.cc give the kinds' records these.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "volume/kinds.h"
#include "volume/place.h"

// A bank of a stick or a partition, a folder of the table named name.
struct TablePart {
	char name[24];
	ByteRange range;
};

struct TableVolume : Volume {
	std::vector<TablePart> parts;
	~TableVolume() override;
};

// A new table over bytes, of kind, without parts yet.
std::shared_ptr<TableVolume> table_new(const Kind &kind, const Source &bytes);
void table_add(TableVolume &table, const char *name, int64_t at,
    int64_t length);

bool table_list(Place &place, const Opening &opening, PlaceTrouble &trouble);
void table_close(Place &place);
size_t table_file_count(const Place &place);
const char *table_file_name(const Place &place, size_t i);
bool table_file(Place &place, size_t i, PlaceFile &file);
int64_t table_file_size(Place &place, size_t i);
Entered table_open_file(Place &place, const std::string &name, Place &child,
    const Opening &opening, PlaceTrouble &trouble, int64_t size);
size_t table_folder_count(const Place &place);
const char *table_folder_name(const Place &place, size_t i);
bool table_folder_named(const Place &place, size_t i, const char *name);
FolderId table_folder_id(const Place &place, size_t i);
Entered table_enter(Place &place, size_t i, Place &child,
    const Opening &opening, PlaceTrouble &trouble);
Entered table_enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, const Opening &opening,
    PlaceTrouble &trouble);
int table_lookup_error(const Place &place, const std::string &name);

// The record of a table's kind: its word, how its bytes are recognised
// and opened, and the rest shared.
constexpr Kind
table_kind(const char *word,
    bool (*bid)(const unsigned char *head, size_t n, int64_t size),
    std::shared_ptr<Volume> (*open_bytes)(const Source &bytes,
    const SourceHead &head, const char **why, const char **note))
{
	return Kind{
		.word = word,
		.names = image_names,
		.bid = bid,
		.open_bytes = open_bytes,
		.list = table_list,
		.close = table_close,
		.file_count = table_file_count,
		.file_name = table_file_name,
		.file = table_file,
		.file_size = table_file_size,
		.open_file = table_open_file,
		.folder_count = table_folder_count,
		.folder_name = table_folder_name,
		.folder_named = table_folder_named,
		.folder_id = table_folder_id,
		.enter = table_enter,
		.enter_name = table_enter_name,
		.lookup_error = table_lookup_error,
		.in_volume = true,
		.table = true,
		.ids_known = true,
	};
}
