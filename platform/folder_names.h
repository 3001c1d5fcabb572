/*
 * How the platforms' folder listings keep their names: one block of
 * zero-ended names, entries pointing into it, sorted by the names' bytes.
 */
#pragma once

#include <cstdint>
#include <vector>

// An entry of a listing: where its name starts in the listing's names,
// and whether the listing already said what it is.
struct FolderEntry {
	uint32_t name;
	bool known;  // a regular file among the files, a folder among the folders
	bool file;   // among the folders: the listing said a regular file
};

struct FolderNames {
	std::vector<char> names;  // zero-ended, one after the other
	std::vector<FolderEntry> files;
	std::vector<FolderEntry> folders;
};

// Adds a name to the list; false when the block has no more room.
bool folder_add(FolderNames &folder, std::vector<FolderEntry> &list,
    const char *name, bool known, bool file = false);

// Orders both lists by the names' bytes.
void folder_sort(FolderNames &folder);

// Empties the lists for a new listing.
void folder_names_clear(FolderNames &folder);
