/*
 * Entry details: the text of the listing's last column.  It names the
 * bank D programs and drum kits an entry calls up after "uses ", an
 * arrangement's style, a backing sequence's arrangement and style, and
 * marks empty entries "empty".  Each builder opens the file by its path,
 * reads what the one entry needs and closes the file again; entry_detail
 * builds the text from a record already read.
 */
#pragma once

#include <cstddef>

constexpr size_t entry_detail_size = 100;

struct EntryDetail {
	char text[entry_detail_size];
};

struct EntryRecord;
struct LabelMemory;

// The detail of a record, its labels decoded in labels.
void entry_detail(const EntryRecord &record, EntryDetail &detail,
    LabelMemory &labels);

void style_detail(const char *path, int index, EntryDetail &detail);
void arrangement_detail(const char *path, int index, EntryDetail &detail);
void backing_sequence_detail(const char *path, int index,
    EntryDetail &detail);
void song_detail(const char *path, int index, EntryDetail &detail);
