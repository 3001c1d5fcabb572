/*
 * The directory search: the ordinary files that a file mask names, one at
 * a time, in byte order of their names.  The mask is a directory prefix
 * followed by a file part with the wildcards "*" and "?".
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FoundFile {
	const char *name;  // valid until the next call on the search
	int64_t size;      // -1 until dir_file_size has asked for it
};

// The names are kept in one block; nothing else grows with the number
// of files.
struct DirSearch {
	void *directory;          // the platform's open directory
	std::string prefix;       // the mask's directory prefix
	std::vector<char> names;  // the matching names, each zero-ended
	// Where each name starts, in the order of the names, with
	// dir_type_known set when the listing said it is a regular file.
	std::vector<uint32_t> entries;
	size_t next;
};

constexpr uint32_t dir_type_known = 0x80000000u;

// Where the directory prefix of the mask ends: the path of a found file is
// the mask's first dir_prefix_length bytes followed by its name.
size_t dir_prefix_length(const char *mask);

// Starts the search; false when no file fits the mask.
bool dir_find_first(DirSearch &search, const char *mask, FoundFile &found);
bool dir_find_next(DirSearch &search, FoundFile &found);

// The found file's size in bytes, or -1 when it cannot be had.
int64_t dir_file_size(DirSearch &search, FoundFile &found);

void dir_close(DirSearch &search);

// Whether name fits the file part of a mask: "*" any run of characters,
// "?" exactly one, other characters themselves ignoring ASCII case.  A
// file part ending in ".*" also fits names without that extension, as
// under DOS; an empty file part fits every name.
bool mask_fits(const char *name, const char *file_part);

// Adds a name to the search.  False when there is no more room.
bool dir_add(DirSearch &search, const char *name, bool regular);

// Orders the collected names by their bytes.
void dir_sort(DirSearch &search);

// Entry i's name, and whether the listing said it is a regular file.
const char *dir_name(const DirSearch &search, size_t i);
bool dir_regular(const DirSearch &search, size_t i);
