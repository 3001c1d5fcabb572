/*
 * How the platforms' folder listings keep their names: one block of
 * zero-ended names, entries pointing into it, sorted by the names' bytes.
 * Only the folder code of the platforms uses this.
 */
#pragma once

#include "platform/dir.h"

// Adds a name to the list; false when the block has no more room.
bool folder_add(Folder &folder, std::vector<FolderEntry> &list,
    const char *name, bool known, bool file = false);

// Orders both lists by the names' bytes.
void folder_sort(Folder &folder);

// Empties the folder's lists for a new listing.
void folder_clear(Folder &folder, const std::string &path);
